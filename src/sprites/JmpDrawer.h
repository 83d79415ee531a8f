#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Math.h"
#include "sprites/AtlasRect.h"

namespace engine {
class RectTransform;
class Texture2D;
namespace ui {
class RawImage;
}
}  // namespace engine

namespace qz {

// Shows an animated character (or any JMP picture) in the raw image widget
// of its scene object: builds the character's atlas through the atlas maker
// and steps the widget's UV rectangle from frame to frame every 0.2 s.
class JmpDrawer final : public engine::Behaviour {
 public:
  static constexpr double frameInterval = 0.2;

  // Makes "JmpDrawer" known to scene templates (after its object's RawImage).
  static void RegisterComponentType();

  void Awake() override;
  void Update() override;
  void OnDisable() override;

  // Shows frame of animationId (frame 0 when the frame is missing); with
  // mirror, a missing animation shows its stored counterpart flipped.
  // Returns the frame index drawn.
  int Draw(int animationId, int animationFrame, bool mirror = false);
  // Shows an atlas made elsewhere with its rectangles (width, height unused).
  void DrawSpecial(std::shared_ptr<engine::Texture2D> texture, int width, int height,
                   std::shared_ptr<const AtlasRectTable> rects);
  void DrawDefault();
  void GenerateAndDraw(std::uint16_t bodyPicId, std::uint16_t hairPicId, std::uint16_t helmPicId, std::uint16_t wristPicId,
                       std::uint16_t bootsPicId, std::uint16_t clothesPicId, std::uint16_t equipPicId,
                       std::uint16_t weaponPicId, std::uint16_t capePicId, int colorTint1, int colorTint2, int colorTint3,
                       int colorTint4, int colorTint5, const std::optional<std::vector<int>>& actions);
  int GetFrameCount(int animationId) const;
  int GetHeight(int animationId) const;
  // Gives the atlas back to the texture pool (true when there was one) and
  // hides the widget.
  bool Disable();

  // The atlas maker's completion.
  void AtlasCallback(int width, int height, int format, const std::vector<std::uint8_t>& rawData,
                     std::shared_ptr<const AtlasRectTable> rects);

  // The key of a character request: ids, tints and actions in decimal, joined by "_".
  static std::string AtlasKey(const std::vector<int>& picIds, const std::vector<int>& tints,
                              const std::optional<std::vector<int>>& actions);

  engine::ui::RawImage* rawImage() const;
  void set_rawImage(engine::ui::RawImage* widget);
  const std::shared_ptr<engine::Texture2D>& atlas() const { return atlas_; }
  void set_atlas(std::shared_ptr<engine::Texture2D> texture) { atlas_ = std::move(texture); }
  bool active() const { return atlasRects_ != nullptr || specialRects_ != nullptr; }
  engine::Color color() const;
  void set_color(engine::Color color);
  const std::optional<std::string>& atlasKey() const { return atlasKey_; }
  const std::shared_ptr<const AtlasRectTable>& atlasRects() const { return atlasRects_; }
  int animationId() const { return animationId_; }
  int animationFrame() const { return animationFrame_; }

  // Called with no arguments when a character request completes. The tag
  // keeps whatever the listener was made from (the script's function).
  std::function<void()> luaListener;
  std::any luaListenerTag;
  int offsetX = 0;
  int offsetY = 0;

 private:
  void CallListener();
  void Step();

  std::weak_ptr<engine::ui::RawImage> rawImage_;
  engine::RectTransform* rectTransform_ = nullptr;
  std::optional<std::string> atlasKey_;
  std::shared_ptr<engine::Texture2D> atlas_;
  std::shared_ptr<const AtlasRectTable> atlasRects_;
  std::shared_ptr<const AtlasRectTable> specialRects_;
  int animationId_ = 0;
  int animationFrame_ = 0;
  double animationTime_ = 0;
};

}  // namespace qz
