/*
 * Turns characters into positioned glyphs, and glyphs into pixels of one atlas per font. Shape
 * yields glyph ids and advances; Glyph looks an id up in glyphs_ and on a miss runs Rasterise,
 * Place, UpdateUV and Blit in that order. When Place finds no room, Rebuild lays the atlas out
 * anew and tells the listeners before the new glyph goes in. All this writes only the CPU copy in
 * pixels_ and sets changed_; ApplyChangedAtlases later uploads it for the live fonts.
 */
#include "engine/ui/Font.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <hb-ft.h>
#include <hb-ot.h>
#include <hb.h>

#include "engine/Debug.h"
#include "engine/Texture2D.h"

namespace engine::ui {
namespace {

FT_Library Library() {
  static FT_Library library = [] {
    FT_Library made = nullptr;
    if (FT_Init_FreeType(&made) != 0) throw FontError("FreeType could not be initialised");
    return made;
  }();
  return library;
}

// Opens the face of family in file (the first face when family is empty);
// nullptr when the file has no such face.
FT_Face OpenFace(const std::filesystem::path& file, std::string_view family) {
  FT_Face probe = nullptr;
  // With index -1 FreeType only checks the file and reports num_faces; the loop below opens real
  // faces.
  if (FT_New_Face(Library(), file.c_str(), -1, &probe) != 0)
    throw FontError("font file " + file.string() + " cannot be opened");
  FT_Long faces = probe->num_faces;
  FT_Done_Face(probe);
  for (FT_Long index = 0; index < faces; ++index) {
    FT_Face face = nullptr;
    if (FT_New_Face(Library(), file.c_str(), index, &face) != 0) continue;
    if (family.empty() || (face->family_name && family == face->family_name)) return face;
    FT_Done_Face(face);
  }
  return nullptr;
}

std::vector<Font*>& LiveFonts() {
  // Never destroyed: fonts held by statics (the default font) leave it at exit.
  static auto* fonts = new std::vector<Font*>;
  return *fonts;
}

std::map<int, Font::RebuiltListener>& RebuiltListeners() {
  static std::map<int, Font::RebuiltListener> listeners;
  return listeners;
}

bool IsBold(FontStyle style) { return style == FontStyle::Bold || style == FontStyle::BoldAndItalic; }
bool IsItalic(FontStyle style) { return style == FontStyle::Italic || style == FontStyle::BoldAndItalic; }

}  // namespace

struct Font::Impl {
  FT_Face regular = nullptr;
  FT_Face bold = nullptr;  // the family's bold face, if any
  hb_face_t* hbRegular = nullptr;
  hb_face_t* hbBold = nullptr;
  // Keyed by pixel size and whether a real bold face is used. Italic adds no entry, and bold
  // without a bold face shares the regular one, since both effects are applied only in Rasterise.
  std::map<std::pair<int, bool>, hb_font_t*> shapers;
  hb_buffer_t* buffer = hb_buffer_create();

  // Shapers go before the faces they were made from, and HarfBuzz faces before the FreeType faces
  // they reference. The null checks allow for a partly filled Impl when CreateFromFile throws.
  ~Impl() {
    for (auto& [key, font] : shapers) hb_font_destroy(font);
    hb_buffer_destroy(buffer);
    if (hbBold) hb_face_destroy(hbBold);
    if (hbRegular) hb_face_destroy(hbRegular);
    if (bold) FT_Done_Face(bold);
    if (regular) FT_Done_Face(regular);
  }
  FT_Face FaceFor(FontStyle style) const { return IsBold(style) && bold ? bold : regular; }
  hb_font_t* Shaper(int size, FontStyle style) {
    bool useBold = IsBold(style) && bold;
    auto key = std::make_pair(size, useBold);
    auto it = shapers.find(key);
    if (it != shapers.end()) return it->second;
    hb_font_t* font = hb_font_create(useBold ? hbBold : hbRegular);
    // HarfBuzz reads metrics from the font tables itself, so shaping does not depend on the pixel
    // size Rasterise last set on the FreeType face.
    hb_ot_font_set_funcs(font);
    // Units of 1/64 pixel: size 20 gives a scale of 1280, and Shape divides its results by 64.
    hb_font_set_scale(font, size * 64, size * 64);
    shapers.emplace(key, font);
    return font;
  }
};

std::shared_ptr<Font> Font::GetDefault() {
  static std::shared_ptr<Font> font;
  // Filled only after a successful open, so a throw leaves it empty and the next call tries again.
  if (font) return font;
  if (!std::filesystem::exists(kDefaultFontFile))
    throw FontError(std::string("default font missing: ") + kDefaultFontFile +
                    " not found (install the Debian package fonts-noto-cjk)");
  font = CreateFromFile(kDefaultFontFile, kDefaultFamily,
                        std::filesystem::exists(kDefaultBoldFontFile) ? kDefaultBoldFontFile : "");
  return font;
}

std::shared_ptr<Font> Font::CreateFromFile(const std::filesystem::path& file, std::string_view family,
                                           const std::filesystem::path& boldFile) {
  auto impl = std::make_unique<Impl>();
  impl->regular = OpenFace(file, family);
  if (impl->regular == nullptr)
    throw FontError("font file " + file.string() + " has no face of family '" + std::string(family) + "'");
  // A bold file without the family leaves bold null and bold text is emboldened instead; one that
  // cannot be opened throws.
  if (!boldFile.empty()) impl->bold = OpenFace(boldFile, family);
  impl->hbRegular = hb_ft_face_create_referenced(impl->regular);
  if (impl->bold) impl->hbBold = hb_ft_face_create_referenced(impl->bold);
  std::string name = impl->regular->family_name ? impl->regular->family_name : file.stem().string();
  return std::shared_ptr<Font>(new Font(std::move(impl), std::move(name)));
}

// pixels_ and the texture are made the same size because uploads pass the whole of pixels_.
// Joining LiveFonts comes last, so a constructor that throws leaves no dangling pointer there.
Font::Font(std::unique_ptr<Impl> impl, std::string name)
    : Object(name), impl_(std::move(impl)), name_(std::move(name)) {
  pixels_.assign(static_cast<std::size_t>(atlasSize_) * static_cast<std::size_t>(atlasSize_), 0);
  texture_ = Texture2D::Create(atlasSize_, atlasSize_, TextureFormat::Alpha8);
  texture_->set_name(name_ + " atlas");
  LiveFonts().push_back(this);
}

Font::~Font() { std::erase(LiveFonts(), this); }

bool Font::HasCharacter(char32_t ch) const { return FT_Get_Char_Index(impl_->regular, ch) != 0; }

// Scales font units to pixels: an ascender of 900 with 1000 units per em gives 18 at size 20. The
// regular face's metrics serve bold text too.
float Font::Ascent(int size) const {
  return static_cast<float>(impl_->regular->ascender) * static_cast<float>(size) /
         static_cast<float>(impl_->regular->units_per_EM);
}
float Font::Descent(int size) const {
  return -static_cast<float>(impl_->regular->descender) * static_cast<float>(size) /
         static_cast<float>(impl_->regular->units_per_EM);
}
float Font::LineHeight(int size) const {
  return static_cast<float>(impl_->regular->height) * static_cast<float>(size) /
         static_cast<float>(impl_->regular->units_per_EM);
}

std::vector<ShapedGlyph> Font::Shape(std::u32string_view characters, int size, FontStyle style) {
  size = std::clamp(size, 1, kMaxPixelSize);
  hb_buffer_t* buffer = impl_->buffer;
  // The buffer is shared between calls. Reset also drops the last run's direction, script and
  // language, which are then guessed from the newly added characters.
  hb_buffer_reset(buffer);
  hb_buffer_add_utf32(buffer, reinterpret_cast<const std::uint32_t*>(characters.data()),
                      static_cast<int>(characters.size()), 0, static_cast<int>(characters.size()));
  hb_buffer_guess_segment_properties(buffer);
  static const hb_feature_t features[] = {
      {HB_TAG('l', 'i', 'g', 'a'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
      {HB_TAG('c', 'l', 'i', 'g'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
      {HB_TAG('d', 'l', 'i', 'g'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
  };
  hb_shape(impl_->Shaper(size, style), buffer, features, 3);
  unsigned count = 0;
  hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
  hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
  std::vector<ShapedGlyph> shaped(count);
  for (unsigned i = 0; i < count; ++i)
    shaped[i] = {infos[i].codepoint, infos[i].cluster, positions[i].x_advance / 64.0f, positions[i].x_offset / 64.0f,
                 positions[i].y_offset / 64.0f};
  return shaped;
}

void Font::Rasterise(std::uint32_t glyph, int size, FontStyle style, AtlasGlyph& out,
                     std::vector<std::uint8_t>& bitmap) {
  // Glyph ids have meaning only within one face, so this must choose between bold and regular by
  // the same test as Shaper does.
  FT_Face face = impl_->FaceFor(style);
  FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(size));
  FT_Matrix slant{0x10000, IsItalic(style) ? 0x3333 : 0, 0, 0x10000};  // x += 0.2 y
  FT_Set_Transform(face, &slant, nullptr);
  bool loaded = FT_Load_Glyph(face, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0;
  // The transform would stay set on the face, so it is cleared even when the load failed.
  FT_Set_Transform(face, nullptr, nullptr);
  bitmap.clear();
  out = {};
  // A failed load leaves zero metrics and no pixels; Glyph stores that like a blank glyph and does
  // not try again while the entry lasts.
  if (!loaded) return;
  FT_GlyphSlot slot = face->glyph;
  // Without a bold face the outline is thickened sideways, before rendering: size 48 gives 48 * 64
  // / 24 = 128, which is 2 pixels. FreeType leaves the slot's advance unchanged by this.
  if (IsBold(style) && face != impl_->bold && slot->format == FT_GLYPH_FORMAT_OUTLINE)
    FT_Outline_EmboldenXY(&slot->outline, size * 64 / 24, 0);
  out.advance = static_cast<float>(slot->advance.x) / 64.0f;
  if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return;
  const FT_Bitmap& source = slot->bitmap;
  out.width = static_cast<int>(source.width);
  out.height = static_cast<int>(source.rows);
  out.left = slot->bitmap_left;
  out.top = slot->bitmap_top;
  bitmap.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height));
  for (int row = 0; row < out.height; ++row)
    std::memcpy(bitmap.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(out.width),
                source.buffer + static_cast<std::ptrdiff_t>(row) * source.pitch, static_cast<std::size_t>(out.width));
}

// Packs glyphs on shelves from left to right with a free pixel between neighbours. In a 256 atlas,
// a glyph 10 wide at shelfX_ 250 would need 261, so a new shelf starts above the tallest glyph of
// the old one. A failed call may already have moved the shelf; Glyph answers the first failure
// with Rebuild, which resets it.
bool Font::Place(int width, int height, int& x, int& y) {
  if (shelfX_ + width + 1 > atlasSize_) {
    shelfY_ += shelfHeight_ + 1;
    shelfX_ = 0;
    shelfHeight_ = 0;
  }
  if (width + 1 > atlasSize_ || shelfY_ + height + 1 > atlasSize_) return false;
  x = shelfX_;
  y = shelfY_;
  shelfX_ += width + 1;
  shelfHeight_ = std::max(shelfHeight_, height);
  return true;
}

void Font::UpdateUV(AtlasGlyph& glyph) const {
  float size = static_cast<float>(atlasSize_);
  glyph.uv = {glyph.x / size, glyph.y / size, glyph.width / size, glyph.height / size};
}

void Font::Blit(const AtlasGlyph& glyph, const std::vector<std::uint8_t>& bitmap) {
  // Bitmap rows go from the top down; atlas rows from the bottom up.
  for (int row = 0; row < glyph.height; ++row) {
    // For a glyph at y 10 with height 5, bitmap row 0 lands in atlas row 14 and bitmap row 4 in
    // row 10.
    std::size_t target = static_cast<std::size_t>(glyph.y + glyph.height - 1 - row) * static_cast<std::size_t>(atlasSize_) +
                         static_cast<std::size_t>(glyph.x);
    std::memcpy(pixels_.data() + target, bitmap.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(glyph.width),
                static_cast<std::size_t>(glyph.width));
  }
  changed_ = true;
}

// Growing updates the stored glyphs in place, so pointers handed out by Glyph stay valid but show
// new positions. Dropping the glyphs ends the life of those pointers. A new size also brings a new
// texture object.
void Font::Rebuild(int newSize, bool keepGlyphs) {
  std::vector<std::uint8_t> old = std::move(pixels_);
  int oldSize = atlasSize_;
  atlasSize_ = newSize;
  pixels_.assign(static_cast<std::size_t>(newSize) * static_cast<std::size_t>(newSize), 0);
  shelfX_ = shelfY_ = shelfHeight_ = 0;
  if (!keepGlyphs) glyphs_.clear();
  for (auto& [key, glyph] : glyphs_) {
    int x = 0, y = 0;
    Place(glyph.width, glyph.height, x, y);  // the bigger atlas holds everything the smaller one did
    for (int row = 0; row < glyph.height; ++row)
      std::memcpy(pixels_.data() + static_cast<std::size_t>(y + row) * static_cast<std::size_t>(newSize) + x,
                  old.data() + static_cast<std::size_t>(glyph.y + row) * static_cast<std::size_t>(oldSize) + glyph.x,
                  static_cast<std::size_t>(glyph.width));
    glyph.x = x;
    glyph.y = y;
    UpdateUV(glyph);
  }
  if (newSize != oldSize) {
    texture_ = Texture2D::Create(newSize, newSize, TextureFormat::Alpha8);
    texture_->set_name(name_ + " atlas");
  }
  changed_ = true;
  ++rebuildCount_;
  // Comes last so that listeners see the finished layout and the current texture. The glyph that
  // caused the rebuild is not placed yet.
  NotifyRebuilt();
}

void Font::NotifyRebuilt() {
  auto listeners = RebuiltListeners();  // a listener may add or remove listeners
  // Walking the copy means that a listener removed during the notice is still called this time.
  for (auto& [id, listener] : listeners) {
    try {
      listener(*this);
    } catch (const std::exception& error) {
      Debug::LogError(std::string("font rebuilt listener failed: ") + error.what());
    }
  }
}

const AtlasGlyph* Font::Glyph(std::uint32_t glyph, int size, FontStyle style) {
  size = std::clamp(size, 1, kMaxPixelSize);
  GlyphKey key{glyph, size, static_cast<int>(style)};
  if (auto it = glyphs_.find(key); it != glyphs_.end()) return &it->second;
  AtlasGlyph placed;
  std::vector<std::uint8_t> bitmap;
  Rasterise(glyph, size, style, placed, bitmap);
  if (!Place(placed.width, placed.height, placed.x, placed.y)) {
    // An atlas of 256 grows to 512 and keeps its glyphs; one of 4096 keeps its size and is
    // emptied.
    Rebuild(atlasSize_ < kMaxAtlasSize ? atlasSize_ * 2 : atlasSize_, atlasSize_ < kMaxAtlasSize);
    if (!Place(placed.width, placed.height, placed.x, placed.y)) {
      // Still no room: the glyph is bigger than the largest atlas.
      Debug::LogError("font " + name_ + ": glyph " + std::to_string(glyph) + " at size " + std::to_string(size) +
                      " does not fit the atlas");
      return nullptr;
    }
  }
  UpdateUV(placed);
  Blit(placed, bitmap);
  return &glyphs_.emplace(key, placed).first->second;
}

// A character the face lacks becomes glyph 0, the missing-glyph shape. If a full atlas is emptied
// midway, characters handled before that point are no longer in it.
void Font::RequestCharactersInTexture(std::u32string_view characters, int size, FontStyle style) {
  FT_Face face = impl_->FaceFor(style);
  for (char32_t ch : characters) Glyph(FT_Get_Char_Index(face, ch), size, style);
}

bool Font::GetCharacterInfo(char32_t ch, CharacterInfo& info, int size, FontStyle style) const {
  size = std::clamp(size, 1, kMaxPixelSize);
  // Face choice and size clamp must match those used when the character was requested, or the key
  // would miss its entry.
  std::uint32_t glyph = FT_Get_Char_Index(impl_->FaceFor(style), ch);
  auto it = glyphs_.find({glyph, size, static_cast<int>(style)});
  if (it == glyphs_.end()) return false;
  const AtlasGlyph& g = it->second;
  info.index = ch;
  info.size = size;
  info.style = style;
  info.advance = static_cast<int>(std::lround(g.advance));
  info.minX = g.left;
  info.maxX = g.left + g.width;
  info.maxY = g.top;
  // With top 15 and height 20 the box reaches down to -5, below the baseline.
  info.minY = g.top - g.height;
  info.uvBottomLeft = {g.uv.xMin(), g.uv.yMin()};
  info.uvBottomRight = {g.uv.xMax(), g.uv.yMin()};
  info.uvTopLeft = {g.uv.xMin(), g.uv.yMax()};
  info.uvTopRight = {g.uv.xMax(), g.uv.yMax()};
  return true;
}

int Font::AddTextureRebuiltListener(RebuiltListener listener) {
  static int nextId = 0;
  RebuiltListeners().emplace(++nextId, std::move(listener));
  return nextId;
}

void Font::RemoveTextureRebuiltListener(int id) { RebuiltListeners().erase(id); }

void Font::ApplyChangedAtlases() {
  for (Font* font : LiveFonts()) {
    // The flag gathers many new glyphs into one upload. A new font starts with it set, so its
    // blank atlas is uploaded as well.
    if (!font->changed_) continue;
    font->texture_->LoadRawTextureData(font->pixels_);
    font->texture_->Apply();
    font->changed_ = false;
  }
}

}  // namespace engine::ui
