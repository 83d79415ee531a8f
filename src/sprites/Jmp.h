#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <vector>

#include "sprites/Bmp.h"
#include "sprites/ERolePart.h"
#include "sprites/VKColor.h"

namespace engine {
class Texture2D;
namespace ui {
class RawImage;
}
}  // namespace engine

namespace qz {

class AtlasRectTable;

// A JMP record that cannot be read: a field or block outside the record's
// bytes. The message names the offset.
class JmpFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A layered sprite picture: animations (poses x directions) of frames
// cropped to their opaque rectangles, with a 256-entry colour table. Parsed
// from a JMP record, built from a texture strip, or composed from layers.
class Jmp {
 public:
  static constexpr int JMP_HEADER_SIZE = 14;
  static constexpr int BMP_HEADER_SIZE = 40;
  static constexpr int JXT_SIZE = 80;  // bytes of a frame-count table
  // The largest picture side that can be drawn (the largest texture).
  static constexpr int MAX_DRAW_SIZE = 16384;

  // The animations an action (an animation id) stands for: action up to
  // action + span - 1, one per direction; 0 for an action that stands only
  // for itself.
  static int ActionSpan(int action);

  Jmp() = default;
  // Parses a record; actions (animation ids) choose what is read, none reads
  // everything. Throws JmpFormatError for a record too short for its fields.
  Jmp(std::uint16_t picId, ERolePart rolePart, std::span<const std::uint8_t> record,
      std::span<const std::uint8_t> jxtData, const std::optional<std::vector<int>>& actions);
  // A picture of frameCount frames stacked vertically in a texture, frame 0
  // on top; its colours go into the colour-table range of the part. The
  // frames are animation 0.
  Jmp(ERolePart rolePart, const engine::Texture2D& texture, int frameCount);

  std::shared_ptr<Bmp> GetBmp(int animationId, int frameIndex) const;
  int GetAnimationFrameHeight(int animationId) const;
  int GetAnimationFrameCount(int animationId) const;

  // Composes frame (a, f) into an RGB24 texture of the picture's size, with
  // an optional shadow picture's frame (shadowDirection, 0) below it.
  bool Draw(engine::Texture2D& texture, const ColorTable& colorTable, int animationId, int frameIndex);
  bool Draw(engine::Texture2D& texture, const ColorTable& colorTable, int animationId, int frameIndex,
            const Jmp* shadowJmp, int shadowDirection, int shadowOffset);
  // Shows frame (a, f) through its atlas rectangle in the widget; false (the
  // widget disabled) when the atlas or the picture lacks it.
  bool Draw(engine::ui::RawImage& widget, const AtlasRectTable& atlasRects, int animationId, int frameIndex,
            int offsetX, int offsetY) const;
  // The frame as RGB24 rows from the bottom: green outside the stored
  // rectangle, table colours inside (index 0 included). Null when missing.
  const std::vector<std::uint8_t>* GetRawData(const ColorTable& colorTable, int animationId, int frameIndex);

  static int GetPoseDirCount(int pose);
  static int GetAnimationMirrorId(int animationId, bool reverse);
  // The layers composed in list order (the cape first where it lies under
  // the body); null entries are skipped. None when nothing has animations.
  static std::shared_ptr<Jmp> Combine(const std::vector<std::shared_ptr<Jmp>>& jmps);
  static bool IsCapeOnBottom(int picId, int animationId, int animationFrame);
  // Whether the record parser reads animation a for these actions.
  static bool ShouldLoadAnimation(int animationId, const std::vector<int>& actions,
                                  std::span<const std::uint8_t> jxtData);

  ColorTable colorTable;
  // By animation id; an empty table means none, a null slot a missing animation.
  std::vector<std::shared_ptr<BmpArray>> bmps;

  std::uint16_t picId() const { return picId_; }
  ERolePart rolePart() const { return rolePart_; }
  int width() const { return width_; }
  int height() const { return height_; }
  bool HasAnimations() const;

 private:
  // A layer's size and animations go into the composite; animationStep
  // records, per animation, the step that made it.
  static void AddLayerShape(Jmp& combined, const Jmp& layer, std::size_t step, std::vector<std::size_t>& animationStep);
  void ReadFrame(std::span<const std::uint8_t> record, std::size_t at, Bmp& frame);
  void GrowTo(int width, int height);
  std::vector<std::uint8_t>& RawData();

  std::uint16_t picId_ = 0;
  ERolePart rolePart_ = ERolePart::None;
  int width_ = 0;
  int height_ = 0;
  std::vector<std::uint8_t> rawData_;
};

}  // namespace qz
