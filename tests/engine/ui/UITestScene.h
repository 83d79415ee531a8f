#pragma once

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "engine/FrameLoop.h"
#include "engine/GameObject.h"
#include "engine/Screen.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasUpdateRegistry.h"

namespace uitest {

// A fresh engine with one root canvas on a 1280 x 720 screen, and helpers to
// add UI objects under it by rectangle.
class UITestScene : public ::testing::Test {
 protected:
  void SetUp() override {
    loop_ = std::make_unique<engine::FrameLoop>();
    engine::Screen::SetResolution(1280, 720);
    canvasObject_ = engine::GameObject::Create("Canvas", nullptr, true);
    canvas_ = canvasObject_->AddComponent<engine::ui::Canvas>();
  }
  void TearDown() override {
    loop_.reset();
    engine::Screen::SetResolution(1280, 720);
  }

  // A child at anchors min = max = (0, 0), pivot (0, 0): its rectangle is
  // (x, y, width, height) in the parent's bottom-left space.
  engine::GameObject* Add(const std::string& name, float x, float y, float width, float height,
                          engine::GameObject* parent = nullptr) {
    auto object = engine::GameObject::Create(name, (parent ? parent : canvasObject_.get())->transform(), true);
    engine::RectTransform* rect = object->rectTransform();
    rect->set_anchorMin({0, 0});
    rect->set_anchorMax({0, 0});
    rect->set_pivot({0, 0});
    rect->set_anchoredPosition({x, y});
    rect->set_sizeDelta({width, height});
    return object.get();
  }
  void Update() { engine::ui::CanvasUpdateRegistry::PerformUpdate(); }

  std::unique_ptr<engine::FrameLoop> loop_;
  std::shared_ptr<engine::GameObject> canvasObject_;
  engine::ui::Canvas* canvas_ = nullptr;
};

}  // namespace uitest
