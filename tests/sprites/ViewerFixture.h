#pragma once

#include <functional>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/ImageCodec.h"
#include "support/CommandDocs.h"
#include "support/TestSupport.h"

namespace viewertest {

struct Rgba {
  std::uint8_t r, g, b, a;
};
constexpr Rgba kClear{0, 0, 0, 0};

// A texture strip: frames of width x height stacked from the top, each pixel
// what paint says for (x, y from the top, frame).
inline std::string Strip(int width, int height, int frames, const std::function<Rgba(int, int, int)>& paint) {
  engine::DecodedImage image;
  image.width = width;
  image.height = height * frames;
  for (int f = 0; f < frames; ++f)
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const Rgba c = paint(x, y, f);
        image.pixels.insert(image.pixels.end(), {c.r, c.g, c.b, c.a});
      }
  const auto png = engine::ImageCodec::EncodePng(image);
  return std::string(png.begin(), png.end());
}

// A figure of the body's size: a skin-coloured column with a band whose
// colour tells the animation and whose height tells the frame.
inline std::function<Rgba(int, int, int)> Figure(int width, int height, Rgba band) {
  return [=](int x, int y, int f) {
    if (x < width / 4 || x >= width - width / 4 || y < height / 6) return kClear;
    if (y >= height / 3 + 2 * f && y < height / 3 + 2 * f + 3) return band;
    return Rgba{210, 160, 130, 255};
  };
}

// The hair on top of a 32 x 48 body.
inline Rgba Hair(int x, int y, int) { return x >= 8 && x < 24 && y >= 2 && y < 10 ? Rgba{90, 50, 20, 255} : kClear; }

// JMA packs for the viewer in folder/Jma, made by qzpack jma create:
//   body 1001 (16 x 24), 1002 (24 x 32) and 1003 (160 x 240): standing down (12);
//   body 2000 (32 x 48): standing down (12, three frames), battle idle (17),
//     hit (31), sitting (48) and hello (54) of two frames, each its colour;
//   hair 3001 (32 x 48): the same animations.
inline void MakeViewerPacks(const std::filesystem::path& folder) {
  const std::filesystem::path sources = folder / "sources";
  std::filesystem::create_directories(sources);
  const std::vector<std::pair<int, Rgba>> poses = {{12, {40, 80, 200, 255}}, {17, {200, 40, 40, 255}},
                                                   {31, {230, 210, 40, 255}}, {48, {40, 160, 90, 255}},
                                                   {54, {150, 60, 180, 255}}};
  auto entry = [&](const std::string& name, const std::string& part, int picId, const nlohmann::json& animations) {
    testsupport::WriteFile(sources / (name + ".json"),
                           nlohmann::json{{"part", part}, {"picId", picId}, {"animations", animations}}.dump());
    return (sources / (name + ".json")).string();
  };
  nlohmann::json body, hair;
  for (const auto& [animation, colour] : poses) {
    const int frames = animation == 12 ? 3 : 2;
    const std::string id = std::to_string(animation);
    testsupport::WriteFile(sources / ("body_" + id + ".png"), Strip(32, 48, frames, Figure(32, 48, colour)));
    testsupport::WriteFile(sources / ("hair_" + id + ".png"), Strip(32, 48, frames, Hair));
    body[id] = {{"strip", "body_" + id + ".png"}, {"frames", frames}};
    hair[id] = {{"strip", "hair_" + id + ".png"}, {"frames", frames}};
  }
  testsupport::WriteFile(sources / "small.png", Strip(16, 24, 2, Figure(16, 24, {40, 80, 200, 255})));
  testsupport::WriteFile(sources / "middle.png", Strip(24, 32, 2, Figure(24, 32, {40, 80, 200, 255})));
  testsupport::WriteFile(sources / "large.png", Strip(160, 240, 1, Figure(160, 240, {40, 80, 200, 255})));
  const nlohmann::json small = {{"12", {{"strip", "small.png"}, {"frames", 2}}}};
  const nlohmann::json large = {{"12", {{"strip", "large.png"}, {"frames", 1}}}};
  const nlohmann::json middle = {{"12", {{"strip", "middle.png"}, {"frames", 2}}}};
  const auto run = testsupport::RunBuiltProgram(
      "qzpack", {"jma", "create", (folder / "Jma").string(), "--package", "1", entry("small", "Body", 1001, small),
                 entry("middle", "Body", 1002, middle), entry("large", "Body", 1003, large), entry("body", "Body", 2000, body), entry("hair", "Hair", 3001, hair)});
  ASSERT_EQ(run.status, 0) << run.err;
}

}  // namespace viewertest
