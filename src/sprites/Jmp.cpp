/*
 * Parses or builds a sprite picture as cropped 8-bit frames plus a colour table, then turns single
 * frames into RGB bytes or places them through an atlas. Both constructors fill colorTable and
 * bmps and grow width_ and height_ to the largest frame read. The drawing methods find their frame
 * through GetBmp, and those that produce pixels share one buffer, so a later call overwrites an
 * earlier result. Stored rows run from the top and texture rows from the bottom, so the pixel
 * methods flip them.
 */
#include "sprites/Jmp.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/Texture2D.h"
#include "engine/ui/RawImage.h"
#include "sprites/AtlasRect.h"
#include "sprites/RawImageSize.h"

namespace qz {

namespace {

constexpr int kSizeLimit = 65000;  // larger stored sizes read as 0

std::uint16_t ReadU16(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

std::int32_t ReadI32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(bytes[at]) | (static_cast<std::uint32_t>(bytes[at + 1]) << 8) |
                                   (static_cast<std::uint32_t>(bytes[at + 2]) << 16) |
                                   (static_cast<std::uint32_t>(bytes[at + 3]) << 24));
}

[[noreturn]] void ThrowOutside(const std::string& what, long long offset, long long length, std::size_t recordSize) {
  throw JmpFormatError("JMP record of " + std::to_string(recordSize) + " bytes: " + what + " at offset " +
                       std::to_string(offset) + " (" + std::to_string(length) + " bytes) lies outside it");
}

// Offsets and lengths come as long long, so two large 32-bit fields cannot overflow when added.
void CheckInside(std::span<const std::uint8_t> record, const std::string& what, long long offset, long long length) {
  if (offset < 0 || length < 0 || offset + length > static_cast<long long>(record.size()))
    ThrowOutside(what, offset, length, record.size());
}

int ClampSize(int value) { return value > kSizeLimit ? 0 : value; }
int ClampDataSize(int value) { return value > kSizeLimit || value <= 0 ? 0 : value; }

using Palette = std::array<std::array<std::uint8_t, 3>, 256>;

// Flattens the table once per draw, so the pixel loops index plain bytes without a null test.
// Empty slots and those past the table's end become 8, 8, 8.
Palette PaletteOf(const ColorTable& table) {
  Palette palette;
  for (std::size_t i = 0; i < palette.size(); ++i)
    palette[i] = i < table.size() && table[i] ? table[i]->data : std::array<std::uint8_t, 3>{8, 8, 8};
  return palette;
}

bool Drawn(std::uint8_t index) { return index >= 1 && index <= 253; }


}  // namespace

// The frame records form one run shared by all animations: jxtData says how many each takes, in id
// order, and the colour table follows the last record. With counts 4 and 6, animation 1 starts at
// record 4, byte 14 + 40 * 4 = 174.
Jmp::Jmp(std::uint16_t picId, ERolePart rolePart, std::span<const std::uint8_t> record,
         std::span<const std::uint8_t> jxtData, const std::optional<std::vector<int>>& actions)
    : picId_(picId), rolePart_(rolePart) {
  CheckInside(record, "the frame record count", 10, 4);
  const std::int32_t frameRecords = ReadI32(record, 10);
  const long long tableAt = JMP_HEADER_SIZE + static_cast<long long>(BMP_HEADER_SIZE) * frameRecords;
  // This check also covers the frame records, as they end where the table starts, so the unchecked
  // reads of their fields stay inside. A negative count is refused too: -1 gives 14 - 40 = -26.
  CheckInside(record, "the colour table", tableAt, 4LL * VKColor::COLOR_TABLE_SIZE);
  colorTable = VKColor::NewTable();
  for (int i = 0; i < VKColor::COLOR_TABLE_SIZE; ++i) {
    const std::size_t at = static_cast<std::size_t>(tableAt) + 4 * static_cast<std::size_t>(i);
    VKColor& entry = *colorTable[static_cast<std::size_t>(i)];
    entry.set_b(record[at]);
    entry.set_g(record[at + 1]);
    entry.set_r(record[at + 2]);
  }

  bmps.resize(jxtData.size());
  long long consumed = 0;
  for (std::size_t a = 0; a + 1 < jxtData.size(); ++a) {
    const int frameCount = jxtData[a];
    if (frameCount == 0) continue;
    if (consumed >= frameRecords) break;
    const bool load = !actions || ShouldLoadAnimation(static_cast<int>(a), *actions, jxtData);
    // Slots start null and stay so for an animation that is not loaded and for frames beyond the
    // last record, so readers of bmps must test each frame.
    auto frames = std::make_shared<BmpArray>(static_cast<std::size_t>(frameCount));
    int visited = 0;
    for (int i = 0; i < frameCount && consumed + i < frameRecords; ++i, ++visited) {
      // A skipped animation still counts its records as visited; otherwise the next one would read
      // this one's frames.
      if (!load) continue;
      auto frame = std::make_shared<Bmp>();
      ReadFrame(record, static_cast<std::size_t>(JMP_HEADER_SIZE + BMP_HEADER_SIZE * (consumed + i)), *frame);
      (*frames)[static_cast<std::size_t>(i)] = std::move(frame);
    }
    bmps[a] = std::move(frames);
    consumed += visited;
  }
}

// at is where the frame's 40-byte header starts, while the pixel block offset stored in it counts
// from the start of the whole record.
void Jmp::ReadFrame(std::span<const std::uint8_t> record, std::size_t at, Bmp& frame) {
  frame.width = ClampSize(ReadU16(record, at + 12));
  frame.height = ClampSize(ReadU16(record, at + 14));
  frame.dataOffsetX = ReadU16(record, at + 16);
  frame.dataOffsetY = ReadU16(record, at + 18);
  const std::int32_t blockSize = ReadI32(record, at + 20);
  const std::int32_t blockAt = ReadI32(record, at + 24);
  frame.dataWidth = ClampDataSize(ReadI32(record, at + 28));
  frame.dataHeight = ClampDataSize(ReadI32(record, at + 32));
  if (blockSize > 0) {
    // The block size overrules the stored width: 600 bytes over 20 rows give 30 columns, so rows
    // times columns never exceeds the block copied below.
    if (frame.dataHeight > 0)
      frame.dataWidth = static_cast<int>(static_cast<std::uint32_t>(blockSize) / static_cast<std::uint32_t>(frame.dataHeight));
    CheckInside(record, "the pixel block of the frame record at " + std::to_string(at), blockAt, blockSize);
    const auto* first = record.data() + blockAt;
    frame.data.assign(first, first + blockSize);
  } else {
    // A frame without pixels has nothing to show; its stored rectangle would
    // point into bytes that do not exist.
    frame.dataWidth = 0;
    frame.dataHeight = 0;
  }
  // The full size grows before the offsets are corrected, which keeps them from going negative.
  // Width 100 with 60 stored columns at offset 50 moves the rectangle to offset 40.
  frame.width = std::max(frame.width, frame.dataWidth);
  frame.height = std::max(frame.height, frame.dataHeight);
  if (frame.dataWidth + frame.dataOffsetX > frame.width) frame.dataOffsetX = frame.width - frame.dataWidth;
  if (frame.dataHeight + frame.dataOffsetY > frame.height) frame.dataOffsetY = frame.height - frame.dataHeight;
  GrowTo(frame.width, frame.height);
}

void Jmp::GrowTo(int width, int height) {
  width_ = std::max(width_, width);
  height_ = std::max(height_, height);
}

// Lists the same ids as GetPoseDirCount, whose default is 1 instead of 0; change both together.
int Jmp::ActionSpan(int action) {
  switch (action) {
    case 0: case 8: case 18: case 50: return 8;
    case 3: return 5;
    case 16: case 26: case 28: case 30: case 32: case 34: case 36: case 38: case 40: case 42: case 44: return 2;
    case 46: return 4;
    default: return 0;
  }
}

// The first action that matches the id decides, and later ones are not asked. Within a span, a
// mirrored animation is loaded only if its source has no frames: for action 0, animation 5 is
// skipped when jxtData[3] is nonzero. An action without a span loads exactly its own id, mirrored
// or not.
bool Jmp::ShouldLoadAnimation(int animationId, const std::vector<int>& actions, std::span<const std::uint8_t> jxtData) {
  for (int action : actions) {
    const int span = ActionSpan(action);
    if (span == 0) {
      if (action == animationId) return true;
      continue;
    }
    if (action <= animationId && animationId < action + span) {
      const int mirror = GetAnimationMirrorId(animationId, false);
      const bool sourceStored = mirror >= 0 && static_cast<std::size_t>(mirror) < jxtData.size() && jxtData[static_cast<std::size_t>(mirror)] != 0;
      return mirror == animationId || !sourceStored;
    }
  }
  return false;
}

Jmp::Jmp(ERolePart rolePart, const engine::Texture2D& texture, int frameCount) : rolePart_(rolePart) {
  const int textureWidth = texture.width();
  const int textureHeight = texture.height();
  // A frame count that does not divide the height falls back to one frame: 300 rows make 6 frames
  // of 50, but asking for 7 gives one of 300.
  const int frames = frameCount > 0 && textureHeight % frameCount == 0 ? frameCount : 1;
  const int frameHeight = textureHeight / frames;
  const std::vector<engine::Color32> pixels = texture.GetPixels32();  // rows from the bottom
  auto pixelAt = [&](int x, int yFromTop) {
    return pixels[static_cast<std::size_t>(textureHeight - 1 - yFromTop) * static_cast<std::size_t>(textureWidth) +
                  static_cast<std::size_t>(x)];
  };
  auto isGreen = [](engine::Color32 c) { return c.r == 0 && c.g == 255 && c.b == 0; };

  // Green goes in first and so takes the first index of the part's range; the others follow in the
  // order they are met. Table and pixels both take their indices from this list.
  std::vector<engine::Color32> colours{{0, 255, 0, 255}};
  for (int x = 0; x < textureWidth; ++x)
    for (int y = 0; y < textureHeight; ++y) {
      const engine::Color32 c = pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(textureWidth) + static_cast<std::size_t>(x)];
      if (c.a > 0 && std::find(colours.begin(), colours.end(), c) == colours.end()) colours.push_back(c);
    }

  int first = 0, last = 255;
  switch (rolePart) {
    case ERolePart::Helm: first = 16, last = 31; break;
    case ERolePart::Hair: first = 32, last = 47; break;
    case ERolePart::Clothes: first = 64, last = 143; break;
    case ERolePart::Boots: first = 144, last = 159; break;
    case ERolePart::Weapon: first = 160, last = 191; break;
    case ERolePart::Wrist: first = 192, last = 207; break;
    case ERolePart::Shadow: first = 240, last = 255; break;
    default: break;
  }
  colorTable = VKColor::NewTable();
  // Colours that do not fit the range are left out. Helm has 31 - 16 + 1 = 16 places, green at 16
  // and 15 more up to 31; pixels of a further colour find no place below and become index 0.
  const std::size_t placed = std::min(colours.size(), static_cast<std::size_t>(last - first + 1));
  for (std::size_t k = 0; k < placed; ++k)
    *colorTable[static_cast<std::size_t>(first) + k] = VKColor(colours[k].r, colours[k].g, colours[k].b);

  auto strip = std::make_shared<BmpArray>();
  for (int f = 0; f < frames; ++f) {
    auto frame = std::make_shared<Bmp>();
    frame->width = textureWidth;
    frame->height = frameHeight;
    // The bounds start inside out, so a frame with only clear or green pixels leaves right at -1
    // and keeps an empty rectangle.
    int left = textureWidth, top = frameHeight, right = -1, bottom = -1;
    for (int y = 0; y < frameHeight; ++y)
      for (int x = 0; x < textureWidth; ++x) {
        const engine::Color32 c = pixelAt(x, f * frameHeight + y);
        if (c.a == 0 || isGreen(c)) continue;
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
    if (right >= 0) {
      frame->dataOffsetX = left;
      frame->dataOffsetY = top;
      frame->dataWidth = right - left + 1;
      frame->dataHeight = bottom - top + 1;
      frame->data.resize(static_cast<std::size_t>(frame->dataWidth) * static_cast<std::size_t>(frame->dataHeight));
      for (int y = 0; y < frame->dataHeight; ++y)
        for (int x = 0; x < frame->dataWidth; ++x) {
          const engine::Color32 c = pixelAt(left + x, f * frameHeight + top + y);
          const auto found = std::find(colours.begin(), colours.begin() + static_cast<std::ptrdiff_t>(placed), c);
          const std::size_t position = static_cast<std::size_t>(found - colours.begin());
          frame->data[static_cast<std::size_t>(y) * static_cast<std::size_t>(frame->dataWidth) + static_cast<std::size_t>(x)] =
              position < placed ? static_cast<std::uint8_t>(first + static_cast<int>(position)) : 0;
        }
    }
    strip->push_back(std::move(frame));
  }
  // With a single slot, GetBmp maps every non-negative animation id to this strip.
  bmps = {std::move(strip)};
  GrowTo(textureWidth, frameHeight);
}

bool Jmp::HasAnimations() const {
  return std::any_of(bmps.begin(), bmps.end(), [](const auto& frames) { return frames != nullptr; });
}

// Past the end, the last slot or frame is used: frame 9 of a 4-frame animation gives frame 3.
// Negative indices give null, and so may a valid one, as slots can be null.
std::shared_ptr<Bmp> Jmp::GetBmp(int animationId, int frameIndex) const {
  if (bmps.empty() || animationId < 0 || frameIndex < 0) return nullptr;
  const auto& frames = bmps[std::min(static_cast<std::size_t>(animationId), bmps.size() - 1)];
  if (!frames || frames->empty()) return nullptr;
  return (*frames)[std::min(static_cast<std::size_t>(frameIndex), frames->size() - 1)];
}

// Takes the stored height of the first frame present, looking in the asked animation and then in
// all from id 0 on. 0 also stands for a picture without frames.
int Jmp::GetAnimationFrameHeight(int animationId) const {
  auto firstHeight = [](const BmpArray& frames) -> std::optional<int> {
    for (const auto& frame : frames)
      if (frame) return frame->dataHeight;
    return std::nullopt;
  };
  if (animationId >= 0 && static_cast<std::size_t>(animationId) < bmps.size() && bmps[static_cast<std::size_t>(animationId)])
    if (auto height = firstHeight(*bmps[static_cast<std::size_t>(animationId)])) return *height;
  for (const auto& frames : bmps)
    if (frames)
      if (auto height = firstHeight(*frames)) return *height;
  return 0;
}

// Counts slots, null ones included, and does not clamp the id as GetBmp does.
int Jmp::GetAnimationFrameCount(int animationId) const {
  if (animationId < 0 || static_cast<std::size_t>(animationId) >= bmps.size()) return 0;
  const auto& frames = bmps[static_cast<std::size_t>(animationId)];
  return frames ? static_cast<int>(frames->size()) : 0;
}

int Jmp::GetPoseDirCount(int pose) {
  switch (pose) {
    case 0: case 8: case 18: case 50: return 8;
    case 3: return 5;
    case 16: case 26: case 28: case 30: case 32: case 34: case 36: case 38: case 40: case 42: case 44: return 2;
    case 46: return 4;
    default: return 1;
  }
}

// An id outside the pairs comes back unchanged, which ShouldLoadAnimation takes to mean that it is
// no mirror. Forwards 5 gives 3, and in reverse 3 gives 5.
int Jmp::GetAnimationMirrorId(int animationId, bool reverse) {
  // Animation first mirrors animation second.
  static constexpr std::pair<int, int> kPairs[] = {{5, 3},   {6, 2},   {7, 1},   {13, 11}, {14, 10},
                                                   {15, 9},  {23, 21}, {24, 20}, {25, 19}, {48, 47},
                                                   {49, 46}, {55, 53}, {56, 52}, {57, 51}};
  for (const auto& [mirrored, source] : kPairs) {
    if (!reverse && animationId == mirrored) return source;
    if (reverse && animationId == source) return mirrored;
  }
  return animationId;
}

// Sized by the picture, not the frame, so drawing frame after frame reuses the allocation. Old
// contents stay unless the size changed.
std::vector<std::uint8_t>& Jmp::RawData() {
  const std::size_t size = static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 3;
  if (rawData_.size() != size) rawData_.assign(size, 0);
  return rawData_;
}

bool Jmp::Draw(engine::Texture2D& texture, const ColorTable& table, int animationId, int frameIndex) {
  return Draw(texture, table, animationId, frameIndex, nullptr, 0, 0);
}

bool Jmp::Draw(engine::Texture2D& texture, const ColorTable& table, int animationId, int frameIndex,
               const Jmp* shadowJmp, int shadowDirection, int shadowOffset) {
  const std::shared_ptr<Bmp> frame = GetBmp(animationId, frameIndex);
  if (!frame || frame->width == 0 || frame->height == 0) return false;
  if (width_ > MAX_DRAW_SIZE || height_ > MAX_DRAW_SIZE) return false;
  std::vector<std::uint8_t>& raw = RawData();
  // The buffer may still hold the last frame, and only drawn indices are written below.
  std::fill(raw.begin(), raw.end(), 0);
  const long long rowLength = frame->width;
  auto put = [&](long long row, long long column, const std::array<std::uint8_t, 3>& colour) {
    const long long at = (row * rowLength + column) * 3;
    if (at < 0 || at + 3 > static_cast<long long>(raw.size())) return;
    std::memcpy(raw.data() + at, colour.data(), 3);
  };

  // The shadow goes first so that the frame's pixels overwrite it, and it uses its own colour
  // table. A missing shadow frame is skipped and the draw goes on.
  if (shadowJmp) {
    if (const std::shared_ptr<Bmp> shadow = shadowJmp->GetBmp(shadowDirection, 0)) {
      const Palette palette = PaletteOf(shadowJmp->colorTable);
      // Centres the shadow's full size on the frame's. With heights 100 and 40, dataOffsetY 5 and
      // shadowOffset 10, top is 5 + 10 + 30 = 45, and the first row lands at 100 - 1 - 45 = 54
      // from the bottom.
      const long long top = shadow->dataOffsetY + shadowOffset + (frame->height - shadow->height) / 2;
      const long long left = shadow->dataOffsetX + (frame->width - shadow->width) / 2;
      for (int i = 0; i < shadow->dataHeight; ++i)
        for (int j = 0; j < shadow->dataWidth; ++j) {
          const std::uint8_t v = shadow->data[static_cast<std::size_t>(i) * static_cast<std::size_t>(shadow->dataWidth) + static_cast<std::size_t>(j)];
          if (Drawn(v)) put(frame->height - 1 - top - i, left + j, palette[v]);
        }
    }
  }

  const Palette palette = PaletteOf(table);
  for (int i = 0; i < frame->dataHeight; ++i) {
    const std::uint8_t* in = frame->data.data() + static_cast<std::size_t>(i) * static_cast<std::size_t>(frame->dataWidth);
    const long long row = frame->height - 1 - frame->dataOffsetY - i;
    for (int j = 0; j < frame->dataWidth; ++j)
      if (Drawn(in[j])) put(row, frame->dataOffsetX + j, palette[in[j]]);
  }
  texture.LoadRawTextureData(raw);
  texture.Apply();
  return true;
}

// The result points into the buffer this picture owns, so the caller must use or copy it before
// the next draw. Unlike Draw, this does not ask Drawn, so indices 254 and 255 take their table
// colours too.
const std::vector<std::uint8_t>* Jmp::GetRawData(const ColorTable& table, int animationId, int frameIndex) {
  const std::shared_ptr<Bmp> frame = GetBmp(animationId, frameIndex);
  if (!frame || frame->width == 0 || frame->height == 0) return nullptr;
  if (width_ > MAX_DRAW_SIZE || height_ > MAX_DRAW_SIZE) return nullptr;
  std::vector<std::uint8_t>& raw = RawData();
  const Palette palette = PaletteOf(table);
  std::size_t at = 0;
  for (int fromBottom = 0; fromBottom < frame->height; ++fromBottom) {
    const int y = frame->height - 1 - fromBottom - frame->dataOffsetY;  // row inside the stored rectangle
    for (int x = 0; x < frame->width && at + 3 <= raw.size(); ++x, at += 3) {
      const int j = x - frame->dataOffsetX;
      std::array<std::uint8_t, 3> colour{0, 255, 0};
      if (y >= 0 && y < frame->dataHeight && j >= 0 && j < frame->dataWidth)
        colour = palette[frame->data[static_cast<std::size_t>(y) * static_cast<std::size_t>(frame->dataWidth) + static_cast<std::size_t>(j)]];
      std::memcpy(raw.data() + at, colour.data(), 3);
    }
  }
  return &raw;
}

bool Jmp::Draw(engine::ui::RawImage& widget, const AtlasRectTable& atlasRects, int animationId, int frameIndex,
               int offsetX, int offsetY) const {
  // Find wants the exact key while GetBmp clamps, so a frame past the end is refused for its
  // missing rectangle.
  const AtlasRect* rect = atlasRects.Find(AtlasRectTable::Key(animationId, frameIndex));
  const std::shared_ptr<Bmp> frame = GetBmp(animationId, frameIndex);
  if (!rect || !frame || frame->width == 0 || frame->height == 0) {
    widget.set_enabled(false);
    return false;
  }
  widget.set_uvRect(rect->uvRect);
  SetNativeSize(widget);
  // Places the stored rectangle's centre relative to the picture's centre, with y turned upwards.
  // In a 100 by 100 picture, 20 columns at offset 50 give 50 - 40 = 10 to the right, and 20 rows
  // at offset 10 give -(10 - 40) = 30 up.
  SetAnchoredPosition(widget, {static_cast<float>(frame->dataOffsetX) - static_cast<float>(width_ - frame->dataWidth) * 0.5f +
                                   static_cast<float>(offsetX),
                               static_cast<float>(offsetY) -
                                   (static_cast<float>(frame->dataOffsetY) - static_cast<float>(height_ - frame->dataHeight) * 0.5f)});
  widget.set_enabled(true);
  return true;
}

}  // namespace qz
