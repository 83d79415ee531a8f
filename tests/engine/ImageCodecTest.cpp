/*
 * Builds small progressive JPEGs in memory with libjpeg and checks that the decoder takes one
 * whose scan count is within its limit and rejects one above it. One helper lists the scans, a
 * second compresses a fixed picture with that list, and the test feeds the resulting bytes to
 * ImageCodec::Decode. Only the number of scans differs between the two cases, so the scan limit
 * alone decides the outcome.
 */
#include "engine/ImageCodec.h"

#include <gtest/gtest.h>

// jpeglib.h needs FILE and size_t declared first.
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>

#include <vector>

namespace {

using engine::ImageCodec;

// A scan script for one component that sends the DC coefficient and then
// each AC coefficient on its own; with successive approximation each is
// sent twice (the high bits, then the last bit).
std::vector<jpeg_scan_info> CoefficientByCoefficient(bool successiveApproximation) {
  std::vector<jpeg_scan_info> script;
  int passes = successiveApproximation ? 2 : 1;
  // The pass is the outer loop because a refinement scan may only follow the first scan of the
  // same coefficient. With two passes the pairs (Ah, Al) are (0, 1) and then (1, 0), giving 2 * 64
  // = 128 scans; one pass uses (0, 0) and gives 64.
  for (int pass = 0; pass < passes; ++pass) {
    int ah = pass;
    int al = successiveApproximation && pass == 0 ? 1 : 0;
    for (int coefficient = 0; coefficient < DCTSIZE2; ++coefficient) {
      jpeg_scan_info scan{};
      scan.comps_in_scan = 1;
      scan.component_index[0] = 0;
      scan.Ss = scan.Se = coefficient;
      scan.Ah = ah;
      scan.Al = al;
      script.push_back(scan);
    }
  }
  return script;
}

// A grey 16 x 8 progressive JPEG sent with the given scan script.
std::vector<std::uint8_t> ProgressiveJpeg(const std::vector<jpeg_scan_info>& script) {
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // With a null buffer and size 0 the library allocates the output itself with malloc. It stores
  // the final pointer and length on finishing, so both variables are read only after
  // jpeg_finish_compress.
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = 16;
  info.image_height = 8;
  info.input_components = 1;
  info.in_color_space = JCS_GRAYSCALE;
  jpeg_set_defaults(&info);
  // jpeg_set_defaults clears the scan script, so it has to be set afterwards. The library keeps
  // only the pointer, so the vector must stay alive until compression ends.
  info.scan_info = script.data();
  info.num_scans = static_cast<int>(script.size());
  jpeg_start_compress(&info, TRUE);
  std::vector<unsigned char> row(16);
  for (int y = 0; y < 8; ++y) {
    // The largest value is 15 * 16 + 7 = 247, so the gradient fits a byte without wrapping.
    for (int x = 0; x < 16; ++x) row[static_cast<std::size_t>(x)] = static_cast<unsigned char>(x * 16 + y);
    JSAMPROW rows[] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::vector<std::uint8_t> file(buffer, buffer + size);
  std::free(buffer);
  return file;
}

TEST(ImageCodec, ProgressiveJpegDecodesUpToTheScanLimit) {
  struct Case {
    bool successiveApproximation;
    bool decodes;
  } cases[] = {{false, true}, {true, false}};
  for (const Case& c : cases) {
    auto script = CoefficientByCoefficient(c.successiveApproximation);
    SCOPED_TRACE(std::to_string(script.size()) + " scans");
    // Ties the table to the constant: it holds only while the limit is at least 64 and below 128.
    // A limit changed beyond that range stops the test here, before a misleading decode result.
    ASSERT_EQ(script.size() <= static_cast<std::size_t>(ImageCodec::kMaxJpegScans), c.decodes);
    auto file = ProgressiveJpeg(script);
    if (c.decodes) {
      auto image = ImageCodec::Decode(file);
      EXPECT_EQ(image.width, 16);
      EXPECT_EQ(image.height, 8);
      // The decoder is expected to give three bytes per pixel even for a grey source.
      EXPECT_EQ(image.pixels.size(), 16u * 8u * 3u);
    } else {
      try {
        ImageCodec::Decode(file);
        ADD_FAILURE() << "decoded a picture of " << script.size() << " scans";
      } catch (const engine::ImageError& failure) {
        EXPECT_NE(std::string(failure.what()).find("more than 100 scans"), std::string::npos) << failure.what();
      }
    }
  }
}

}  // namespace
