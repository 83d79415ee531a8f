/*
 * Prepares a running start scene for resource manager tests, with a temporary data folder and an
 * HTTP server behind it. SetUp clears the manager's static state and points the game at the
 * server, then registers the component types and builds the scene from them. A test writes its
 * server files, starts an operation on the manager, steps loop_ where the work runs as a task, and
 * reads the result from the message panel or the statics.
 */
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "download/RMSGlobal.h"
#include "engine/Application.h"
#include "engine/FrameLoop.h"
#include "engine/GameObject.h"
#include "engine/SceneManager.h"
#include "engine/ui/EventHandlers.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/EventTrigger.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/WidgetTypes.h"
#include "resources/QZResourceManager.h"
#include "support/LoopbackServer.h"
#include "support/TestSupport.h"

namespace qztest {

// Stands in for the UI layer's event component on the confirm button: it
// receives clicks and runs the host listeners.
class ConfirmButton final : public engine::ui::EventTrigger, public engine::ui::IPointerClickHandler {
 public:
  void OnPointerClick(const engine::ui::PointerData&) override {
    CallHostListeners(engine::ui::EventTriggerType::PointerClick);
  }
};

// The shipped start scene (without the boot component) with the resource
// manager, a persistent data folder and an update server on loopback whose
// files are written below serverRoot() + "/vud/".
class ResourceFixture : public ::testing::Test {
 protected:
  using RM = qz::QZResourceManager;

  // The manager's fields reset here are static and outlive a test; without the resets a version or
  // counter from one test would reach the next. RegisterTypes comes before LoadStartScene because
  // the scene's components are made through the registry.
  void SetUp() override {
    engine::Application::SetPersistentDataPath(data_.path());
    engine::Application::SetOffline(false);
    engine::Application::ResetQuit();
    RM::resourceVersion.clear();
    RM::initialized = false;
    RM::luaInitialized = false;
    RM::luaScriptsCount = RM::luaScriptsDownloadCount = 0;
    RM::nextUpdateTime = {};
    std::filesystem::create_directories(server_.path() / "vud");
    http_.ServeFolder(server_.path() / "vud", "/vud/");
    qz::RMSGlobal::SetHttpPath(http_.Url("/vud/"));
    RegisterTypes();
    LoadStartScene();
  }

  static void RegisterTypes() {
    engine::ui::RegisterWidgetTypes();
    RM::RegisterComponentType();
    engine::ComponentRegistry::Register("UIEvent", [](engine::GameObject& object, const nlohmann::json&) {
      object.AddComponent<ConfirmButton>();
    });
    engine::ComponentRegistry::Register("UISlider", [](engine::GameObject& object, const nlohmann::json&) {
      object.AddComponent<engine::ui::Slider>();
    });
  }

  // The object named Main is dropped from the parsed scene before loading, so a test decides
  // itself when the version check starts.
  static void LoadStartScene() {
    std::ifstream in(testsupport::SourceDir() / "builtin" / "StartScene.json");
    auto scene = nlohmann::json::parse(in);
    auto& objects = scene["objects"];
    // The loop header has no increment: erase returns the element after the removed one, and the
    // other branch steps on by itself.
    for (auto it = objects.begin(); it != objects.end();)
      it = (*it)["name"] == "Main" ? objects.erase(it) : it + 1;
    engine::SceneManager::LoadScene(scene);
  }

  // A file of the update server below "/vud/".
  void ServerFile(const std::string& name, const std::string& content) {
    auto path = server_.path() / "vud" / name;
    // Lets name contain subfolders of "vud".
    std::filesystem::create_directories(path.parent_path());
    testsupport::WriteFile(path, content);
  }
  void Listing(const std::string& json) { ServerFile("ResourcePath_ANDROID.dat", json); }

  RM& manager() { return *RM::instance(); }
  bool messageVisible() { return manager().uiResource->activeInHierarchy(); }
  std::string messageText() { return manager().text_Content->text(); }
  void PressConfirm() {
    engine::ui::EventSystem::Tap(manager().uiResource->transform()->Find("Image_BG/Image_ChooseDone")->gameObject());
  }
  int RequestsFor(const std::string& path) const {
    int count = 0;
    // Each comparison adds 0 or 1, so repeated requests for one path are counted separately.
    for (const auto& requested : http_.RequestedPaths()) count += requested == path;
    return count;
  }

  engine::FrameLoop loop_;
  // Members are destroyed in reverse order: http_ goes first, while the folder it serves still
  // exists.
  testsupport::TempDir data_;
  testsupport::TempDir server_;
  testsupport::LoopbackServer http_;
};

}  // namespace qztest
