/*
 * Lays sprites out on as few rounds of stb_rect_pack as it takes, one page per round, then draws
 * each page and describes it. Sprites that find no room wait for the next round. Placement works
 * from the top left, as the pixel rows do, while the description counts from the bottom left, so
 * the vertical position is turned over only when the rectangle is written.
 */
#include "textures/formats/AtlasPacker.h"

#include <stb_rect_pack.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <set>
#include <stdexcept>

namespace qz {
namespace {

// Rounds up to a power of two: 33 becomes 64 and 64 stays. Anything below 1 counts as 1.
int PowerOfTwo(int side) { return static_cast<int>(std::bit_ceil(static_cast<unsigned>(std::max(side, 1)))); }

// Copies a sprite into the page at (x, y) from the page's top left.
void Blit(const engine::DecodedImage& sprite, engine::DecodedImage& page, int x, int y) {
  // Any format other than RGBA32 is read as three bytes per pixel and gets an opaque alpha.
  const int channels = sprite.format == engine::TextureFormat::RGBA32 ? 4 : 3;
  for (int row = 0; row < sprite.height; ++row) {
    const std::uint8_t* from = sprite.pixels.data() + static_cast<std::size_t>(row) * sprite.width * channels;
    std::uint8_t* to = page.pixels.data() + (static_cast<std::size_t>(y + row) * page.width + x) * 4;
    for (int column = 0; column < sprite.width; ++column, from += channels, to += 4) {
      std::memcpy(to, from, 3);
      to[3] = channels == 4 ? from[3] : 255;
    }
  }
}

}  // namespace

AtlasPacker::Result AtlasPacker::Pack(const std::string& atlasName, const std::vector<Sprite>& sprites) {
  std::set<std::string> names;
  for (const auto& sprite : sprites) {
    if (!names.insert(sprite.name).second) throw std::runtime_error("two sprites are named " + sprite.name);
    // The padding counts towards the limit: a side of 2046 makes 2048 and fits, 2047 does not.
    // Passing this test means a sprite fits on an empty page, so each round below places at least
    // one and the loop ends.
    if (sprite.image.width + kPadding > kMaxSide || sprite.image.height + kPadding > kMaxSide)
      throw std::runtime_error("sprite " + sprite.name + " of " + std::to_string(sprite.image.width) + " x " +
                               std::to_string(sprite.image.height) + " does not fit in an atlas of " +
                               std::to_string(kMaxSide) + " x " + std::to_string(kMaxSide));
  }
  std::vector<std::size_t> waiting(sprites.size());
  for (std::size_t i = 0; i < waiting.size(); ++i) waiting[i] = i;

  struct Placed {
    std::size_t sprite;
    int x, y;
  };
  std::vector<std::vector<Placed>> pages;
  while (!waiting.empty()) {
    std::vector<stbrp_rect> rects(waiting.size());
    for (std::size_t i = 0; i < waiting.size(); ++i) {
      // The id carries the index into sprites, since positions in rects differ from it after the
      // first round.
      rects[i].id = static_cast<int>(waiting[i]);
      rects[i].w = sprites[waiting[i]].image.width + kPadding;
      rects[i].h = sprites[waiting[i]].image.height + kPadding;
    }
    stbrp_context context;
    // One node per pixel of page width lets stb_rect_pack place rectangles without rounding their
    // widths.
    std::vector<stbrp_node> nodes(kMaxSide);
    stbrp_init_target(&context, kMaxSide, kMaxSide, nodes.data(), static_cast<int>(nodes.size()));
    stbrp_pack_rects(&context, rects.data(), static_cast<int>(rects.size()));
    std::vector<Placed> page;
    std::vector<std::size_t> left;
    for (const auto& rect : rects) {
      // Half the padding goes on each side: a 30 x 20 sprite reserves 32 x 22, and at (0, 0) its
      // pixels start at (1, 1).
      if (rect.was_packed)
        page.push_back({static_cast<std::size_t>(rect.id), rect.x + kPadding / 2, rect.y + kPadding / 2});
      else
        left.push_back(static_cast<std::size_t>(rect.id));
    }
    // Keeps the sprites of a page in their input order, which the description follows.
    std::sort(page.begin(), page.end(), [](const Placed& a, const Placed& b) { return a.sprite < b.sprite; });
    pages.push_back(std::move(page));
    waiting = std::move(left);
  }

  Result result;
  result.description = {{"atlases", nlohmann::json::array()}};
  for (std::size_t p = 0; p < pages.size(); ++p) {
    int width = 1, height = 1;
    for (const auto& placed : pages[p]) {
      width = std::max(width, placed.x + sprites[placed.sprite].image.width + kPadding / 2);
      height = std::max(height, placed.y + sprites[placed.sprite].image.height + kPadding / 2);
    }
    Page page;
    page.textureName = pages.size() == 1 ? atlasName : atlasName + "_" + std::to_string(p + 1);
    page.image = {PowerOfTwo(width), PowerOfTwo(height), engine::TextureFormat::RGBA32, {}};
    // Zero filled, so the padding and unused areas are fully transparent.
    page.image.pixels.assign(static_cast<std::size_t>(page.image.width) * page.image.height * 4, 0);
    nlohmann::json described = nlohmann::json::array();
    for (const auto& placed : pages[p]) {
      const auto& sprite = sprites[placed.sprite];
      Blit(sprite.image, page.image, placed.x, placed.y);
      // The 30 x 20 sprite at (1, 1) needs a page height of 22, rounded up to 32, so its bottom is
      // 32 - 1 - 20 = 11.
      const int bottom = page.image.height - placed.y - sprite.image.height;
      described.push_back({{"name", sprite.name},
                           {"rect", {placed.x, bottom, sprite.image.width, sprite.image.height}},
                           {"border", {0, 0, 0, 0}}});
    }
    // All pages share atlasName and differ in texture, so ToAtlasAsset lists their sprites under
    // one atlas. No pivot is written, which leaves it at the centre.
    result.description["atlases"].push_back(
        {{"name", atlasName}, {"texture", page.textureName}, {"sprites", described}});
    result.pages.push_back(std::move(page));
  }
  return result;
}

}  // namespace qz
