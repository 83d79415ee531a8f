#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/Math.h"
#include "engine/Object.h"

namespace engine {
class Texture2D;
}

namespace engine::ui {

enum class FontStyle { Normal = 0, Bold = 1, Italic = 2, BoldAndItalic = 3 };

// A font file that cannot be opened or holds no usable face; the message
// names the file.
class FontError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Where a character sits in the font's atlas and how it is placed: pixel
// metrics relative to the pen on the baseline (y up) and the texture
// coordinates of its four corners.
struct CharacterInfo {
  char32_t index = 0;
  int size = 0;
  FontStyle style = FontStyle::Normal;
  int advance = 0;
  int minX = 0, maxX = 0, minY = 0, maxY = 0;
  Vector2 uvBottomLeft, uvBottomRight, uvTopLeft, uvTopRight;
  int glyphWidth() const { return maxX - minX; }
  int glyphHeight() const { return maxY - minY; }
  int bearing() const { return minX; }
};

// One glyph of a shaped run (HarfBuzz), in pixels.
struct ShapedGlyph {
  std::uint32_t glyph = 0;
  std::uint32_t cluster = 0;  // index of the first character it stands for
  float xAdvance = 0;
  float xOffset = 0, yOffset = 0;
};

// A glyph rendered into the atlas.
struct AtlasGlyph {
  int x = 0, y = 0, width = 0, height = 0;  // pixels in the atlas, y from the bottom
  int left = 0, top = 0;                     // bitmap offset from the pen (top: above the baseline)
  float advance = 0;
  Rect uv;                                   // in the atlas's texture coordinates
};

// A font face (FreeType) with shaping (HarfBuzz) and a dynamic glyph atlas:
// an Alpha8 texture that starts at 256×256 and doubles up to 4096×4096 as
// glyphs are requested by character (or glyph), pixel size and style. Bold
// uses the family's bold file when there is one, else is synthesised by
// emboldening; italic is synthesised by slanting. When the atlas grows (or,
// full at its largest size, is cleared) every glyph's place changes: the
// listeners of the font-rebuilt notice are told, and texts using the font
// build their meshes again. Changed atlas pixels reach the texture (and its
// applyCount) once per frame in the UI pass.
class Font : public Object {
 public:
  // Debian's Noto Sans CJK (fonts-noto-cjk), face "Noto Sans CJK TC".
  static constexpr const char* kDefaultFontFile = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
  static constexpr const char* kDefaultBoldFontFile = "/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc";
  static constexpr const char* kDefaultFamily = "Noto Sans CJK TC";
  static constexpr int kInitialAtlasSize = 256;
  static constexpr int kMaxAtlasSize = 4096;
  static constexpr int kMaxPixelSize = 512;

  // The default font, opened on first use; throws FontError naming the
  // missing file and its package.
  static std::shared_ptr<Font> GetDefault();
  // The face of family in file (any face when family is empty), with an
  // optional bold file of the same family.
  static std::shared_ptr<Font> CreateFromFile(const std::filesystem::path& file, std::string_view family = {},
                                              const std::filesystem::path& boldFile = {});
  ~Font() override;
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  const std::string& name() const { return name_; }
  const std::shared_ptr<Texture2D>& texture() const { return texture_; }
  int atlasSize() const { return atlasSize_; }
  bool HasCharacter(char32_t ch) const;

  // Renders the characters into the atlas at this size and style.
  void RequestCharactersInTexture(std::u32string_view characters, int size, FontStyle style = FontStyle::Normal);
  // The character's atlas place and metrics, when it was requested before
  // (and the atlas has not been rebuilt without it since).
  bool GetCharacterInfo(char32_t ch, CharacterInfo& info, int size, FontStyle style = FontStyle::Normal) const;

  // Shapes a run of characters of one size and style (no ligatures, so that
  // every character keeps its own glyph where the font allows).
  std::vector<ShapedGlyph> Shape(std::u32string_view characters, int size, FontStyle style);
  // A glyph in the atlas, rendered on first use; nullptr for a glyph that
  // cannot be rendered.
  const AtlasGlyph* Glyph(std::uint32_t glyph, int size, FontStyle style);
  // Line metrics at a pixel size.
  float Ascent(int size) const;
  float Descent(int size) const;  // positive, below the baseline
  float LineHeight(int size) const;

  // How many times the atlas has been rebuilt.
  std::uint64_t rebuildCount() const { return rebuildCount_; }

  using RebuiltListener = std::function<void(Font&)>;
  // The font-rebuilt notice for every font; returns an id for removal.
  static int AddTextureRebuiltListener(RebuiltListener listener);
  static void RemoveTextureRebuiltListener(int id);
  // Uploads the atlas pixels of every font that changed since the last call.
  static void ApplyChangedAtlases();

 private:
  struct Impl;
  explicit Font(std::unique_ptr<Impl> impl, std::string name);
  // Glyph id, pixel size and style in one key.
  static std::uint64_t GlyphKey(std::uint32_t glyph, int size, FontStyle style) {
    return static_cast<std::uint64_t>(glyph) << 32 | static_cast<std::uint64_t>(size) << 8 |
           static_cast<std::uint64_t>(style);
  }
  bool Place(int width, int height, int& x, int& y);
  void Rasterise(std::uint32_t glyph, int size, FontStyle style, AtlasGlyph& out, std::vector<std::uint8_t>& bitmap);
  void Blit(const AtlasGlyph& glyph, const std::vector<std::uint8_t>& bitmap);
  void Rebuild(int newSize, bool keepGlyphs);
  void UpdateUV(AtlasGlyph& glyph) const;
  void NotifyRebuilt();

  std::unique_ptr<Impl> impl_;
  std::string name_;
  std::shared_ptr<Texture2D> texture_;
  std::vector<std::uint8_t> pixels_;
  int atlasSize_ = kInitialAtlasSize;
  int shelfX_ = 0, shelfY_ = 0, shelfHeight_ = 0;
  bool changed_ = true;
  std::uint64_t rebuildCount_ = 0;
  std::unordered_map<std::uint64_t, AtlasGlyph> glyphs_;
};

}  // namespace engine::ui
