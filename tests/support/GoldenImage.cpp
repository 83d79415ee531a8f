/*
 * Compares a drawn picture with a stored PNG, or overwrites the stored one when the environment
 * asks for it, in which case nothing is compared. A missing file, a different size and too many
 * differing pixels each fail and leave pictures beside the golden file, while a pass removes those
 * of earlier runs. The count and the difference picture use the same channel measure and
 * tolerance, so the red pixels are exactly the ones counted.
 */
#include "support/GoldenImage.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "support/TestSupport.h"

namespace testsupport {
namespace {

bool UpdateRequested() {
  const char* value = std::getenv("QZ_UPDATE_GOLDEN");
  return value && std::string(value) == "1";
}

void WritePng(const std::filesystem::path& path, const engine::DecodedImage& image) {
  auto bytes = engine::ImageCodec::EncodePng(image);
  WriteFile(path, std::string(bytes.begin(), bytes.end()));
}

std::filesystem::path Beside(const std::filesystem::path& golden, const char* suffix) {
  // Only the last extension is replaced: "a/menu.png" with ".diff.png" becomes "a/menu.diff.png".
  return golden.parent_path() / (golden.stem().string() + suffix);
}

int ChannelDifference(const std::uint8_t* a, const std::uint8_t* b) {
  int largest = 0;
  // The largest of the four channel differences counts, not their sum, and alpha takes part: (10,
  // 20, 30, 255) against (12, 20, 25, 255) gives 5.
  for (int c = 0; c < 4; ++c) largest = std::max(largest, std::abs(int{a[c]} - int{b[c]}));
  return largest;
}

}  // namespace

engine::DecodedImage DifferencePicture(const engine::DecodedImage& expected, const engine::DecodedImage& actual,
                                       int channelTolerance) {
  engine::DecodedImage diff{actual.width, actual.height, engine::TextureFormat::RGBA32, {}};
  diff.pixels.resize(actual.pixels.size());
  // Both pictures are indexed by the size of actual, so expected must hold at least as many bytes.
  // MatchesGolden() compares width and height before it calls this.
  for (std::size_t i = 0; i + 3 < actual.pixels.size(); i += 4) {
    const std::uint8_t* e = expected.pixels.data() + i;
    int difference = ChannelDifference(e, actual.pixels.data() + i);
    std::uint8_t* out = diff.pixels.data() + i;
    if (difference > channelTolerance) {
      // Starting at 128 keeps small differences visible: a difference of 3 gives 131, and from 127
      // on the red stays at 255.
      out[0] = static_cast<std::uint8_t>(std::min(255, 128 + difference));
      out[1] = out[2] = 0;
    } else {
      // Dividing the sum by 12 is the average of three channels, cut to a quarter: 200, 100 and 60
      // give 30. The most it can reach is 63, well below the darkest red.
      out[0] = out[1] = out[2] = static_cast<std::uint8_t>((e[0] + e[1] + e[2]) / 12);
    }
    out[3] = 255;
  }
  return diff;
}

::testing::AssertionResult MatchesGolden(const engine::DecodedImage& actual, const std::filesystem::path& golden,
                                         GoldenTolerance tolerance) {
  if (UpdateRequested()) {
    WritePng(golden, actual);
    return ::testing::AssertionSuccess() << "wrote " << golden;
  }
  auto actualPath = Beside(golden, ".actual.png");
  auto diffPath = Beside(golden, ".diff.png");
  if (!std::filesystem::exists(golden)) {
    WritePng(actualPath, actual);
    return ::testing::AssertionFailure() << "no golden file " << golden << "; the picture drawn is " << actualPath
                                         << " (QZ_UPDATE_GOLDEN=1 makes it the golden file)";
  }
  std::string bytes = ReadFile(golden);
  engine::DecodedImage expected =
      engine::ImageCodec::DecodePng({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  // This has to come before the pixel loop, which reads both pictures with one index. No
  // difference picture is written here, since the pixels have no counterparts.
  if (expected.width != actual.width || expected.height != actual.height) {
    WritePng(actualPath, actual);
    return ::testing::AssertionFailure() << golden << " is " << expected.width << " x " << expected.height
                                         << ", the picture drawn " << actual.width << " x " << actual.height
                                         << " (written to " << actualPath << ")";
  }
  std::size_t differing = 0;
  for (std::size_t i = 0; i + 3 < actual.pixels.size(); i += 4)
    if (ChannelDifference(expected.pixels.data() + i, actual.pixels.data() + i) > tolerance.channel) ++differing;
  std::size_t pixels = actual.pixels.size() / 4;
  // With the default share of 0.002, a picture of 100 x 100 pixels passes with up to 20 differing
  // pixels and fails with 21.
  if (static_cast<double>(differing) <= tolerance.share * static_cast<double>(pixels)) {
    // Removing a file that does not exist is no error, so a pass needs no check for leftovers.
    std::filesystem::remove(actualPath);
    std::filesystem::remove(diffPath);
    return ::testing::AssertionSuccess();
  }
  WritePng(actualPath, actual);
  WritePng(diffPath, DifferencePicture(expected, actual, tolerance.channel));
  return ::testing::AssertionFailure() << differing << " of " << pixels << " pixels differ from " << golden
                                       << " by more than " << tolerance.channel << "; see " << actualPath << " and "
                                       << diffPath;
}

}  // namespace testsupport
