#pragma once

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/ImageCodec.h"

namespace testsupport {

// How far a picture may stray from its golden file: a pixel differs when one
// of its channels differs by more than channel; the picture matches while at
// most share of its pixels differ.
struct GoldenTolerance {
  int channel = 2;
  double share = 0.002;
};

// Compares actual (RGBA32, rows from the top down) with the golden PNG file.
// On a mismatch (or a missing file) it writes NAME.actual.png and
// NAME.diff.png beside the golden file and says where. With the environment
// variable QZ_UPDATE_GOLDEN=1 it writes actual as the golden file instead.
::testing::AssertionResult MatchesGolden(const engine::DecodedImage& actual, const std::filesystem::path& golden,
                                         GoldenTolerance tolerance = {});

// A difference picture: differing pixels red (brighter for a larger
// difference), the others the expected picture's grey, dimmed.
engine::DecodedImage DifferencePicture(const engine::DecodedImage& expected, const engine::DecodedImage& actual,
                                       int channelTolerance);

}  // namespace testsupport
