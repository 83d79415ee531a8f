// Picture decoding and the texture manager against bare baselines measured in
// the same run: BMP decoding against stb_image on the same bytes, the
// catalogue scan against a bare loop reading the same index bytes, and
// GetJpg against a bare read-and-upload loop.
#include <benchmark/benchmark.h>
#include <stb_image.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/Application.h"
#include "engine/Texture2D.h"
#include "support/TestSupport.h"
#include "textures/BMPLoader.h"
#include "textures/BmpBuilder.h"
#include "textures/TextureManager.h"
#include "textures/formats/PicturePack.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using TM = qz::TextureManager;

// Locals of the body are destroyed inside the timed span, so the cost of freeing results counts on
// both sides.
template <class Body>
double Seconds(Body body) {
  auto start = std::chrono::steady_clock::now();
  body();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Sums of seconds over all iterations; callers divide by the iteration count where they want a
// mean.
struct Timing {
  double ours = 0, baseline = 0;
};

// Runs both sides once per iteration, alternating which goes first.
template <class Ours, class Baseline>
Timing Measure(benchmark::State& state, Ours ours, Baseline baseline) {
  Timing timing;
  for (auto _ : state) {
    if (state.iterations() % 2 == 0) {
      timing.ours += Seconds(ours);
      timing.baseline += Seconds(baseline);
    } else {
      timing.baseline += Seconds(baseline);
      timing.ours += Seconds(ours);
    }
  }
  return timing;
}

// The standard fixes the output of mt19937, so a seed gives the same bytes on every platform. Only
// the low eight bits of each number are kept.
Bytes Noise(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  Bytes bytes(size);
  for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random());
  return bytes;
}

// A 2048 x 2048 BMP of noise at 24 bits, or 8 bits with a full palette.
Bytes LargeBmp(std::uint16_t bits) {
  texturetest::BmpBuilder bmp{.width = 2048, .height = 2048, .bits = bits};
  // Noise pixels use every index from 0 to 255, so the palette needs all 256 entries. The third
  // component wraps at 256: i = 100 gives 700, stored as 188.
  if (bits == 8) {
    for (int i = 0; i < 256; ++i)
      bmp.palette.push_back({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                             static_cast<std::uint8_t>(i * 7), 255});
  }
  // The bit depth doubles as the seed, which keeps the input the same from run to run.
  bmp.pixels = Noise(bmp.Stride() * 2048, bits);
  return bmp.Bytes();
}

// Goal: ratio (our throughput over stb_image's) >= 1.0.
void BM_BmpDecode(benchmark::State& state) {
  const Bytes bytes = LargeBmp(static_cast<std::uint16_t>(state.range(0)));
  qz::BMPLoader loader;
  auto timing = Measure(
      state,
      [&] {
        auto image = loader.LoadBMP(bytes);
        // Three bytes per pixel, 12,582,912 in all, the same output that stb_image is asked for
        // below.
        if (!image || image->imageData.size() != 2048u * 2048 * 3) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(image->imageData.data());
      },
      [&] {
        int width = 0, height = 0, channels = 0;
        // The final 3 forces three channels in the output; channels only reports what the file
        // itself holds.
        stbi_uc* pixels = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &width, &height,
                                                &channels, 3);
        if (!pixels || width != 2048) state.SkipWithError("stb_image failed");
        benchmark::DoNotOptimize(pixels);
        // Freed within the timed body, as our image is when its lambda ends.
        stbi_image_free(pixels);
      });
  // 2048 x 2048 is 4 x 2^20 pixels, so a megapixel here means 2^20 pixels. The constant has to
  // follow the picture size.
  const double megapixels = 4.0 * static_cast<double>(state.iterations());
  state.counters["ours_Mpx_per_s"] = megapixels / timing.ours;
  state.counters["stb_image_Mpx_per_s"] = megapixels / timing.baseline;
  // Baseline over ours, because throughput is the inverse of time: 30 ms for us against 45 ms for
  // stb_image gives 1.5. In the time ratios further down, smaller is better.
  state.counters["ratio"] = timing.baseline / timing.ours;
}
BENCHMARK(BM_BmpDecode)->Arg(24)->Arg(8)->Unit(benchmark::kMillisecond)->MinTime(2);

// A data folder of picture packs for the texture manager.
class PackFolder {
 public:
  // Every entry holds the same record and only the names differ, for example "p3_17.jpg" for entry
  // 17 of pack 3; the pack number keeps them unique across files. Packs go into the JMG folder
  // alone, and the PMG folder is left empty.
  PackFolder(int packs, int entriesPerPack, const qz::PictureRecord& record) {
    fs::create_directories(dir_.path() / TM::JMG_PACKEDNAME);
    fs::create_directories(dir_.path() / TM::PMG_PACKEDNAME);
    for (int p = 0; p < packs; ++p) {
      std::vector<qz::PicturePack::Input> pictures;
      for (int e = 0; e < entriesPerPack; ++e)
        pictures.push_back({"p" + std::to_string(p) + "_" + std::to_string(e) + ".jpg", record});
      auto bytes = qz::PicturePack::Write(pictures);
      testsupport::WriteFile(dir_.path() / TM::JMG_PACKEDNAME / ("pack" + std::to_string(p) + ".jmg"),
                             std::string(bytes.begin(), bytes.end()));
    }
    // Must happen before TM::Init. The path is set through a static call, so a second PackFolder
    // would redirect the first one's users.
    engine::Application::SetPersistentDataPath(dir_.path());
  }
  fs::path jmgFolder() const { return dir_.path() / TM::JMG_PACKEDNAME; }

 private:
  testsupport::TempDir dir_;
};

// What the bare loops need to find one picture: the pack file, the offset in it and the length of
// the record.
struct BareEntry {
  std::string file;
  std::int32_t position, size;
};

// Goal: time_ratio (Init over the bare loop) <= 1.3.
void BM_InitCatalogue(benchmark::State& state) {
  qz::PictureRecord tiny{static_cast<int>(engine::TextureFormat::RGB24), 1, 1, {1, 2, 3}};
  // 50 packs of 400 entries make the 20,000 that both sides check for. Pictures of one pixel keep
  // the files small, so that reading the index dominates.
  PackFolder folder(50, 400, tiny);
  std::unordered_map<std::string, BareEntry> bare;
  auto timing = Measure(
      state,
      [&] {
        // Reset is timed with Init so that each iteration fills an empty catalogue, just as the
        // baseline clears its map.
        TM::Reset();
        TM::Init();
        if (TM::jpgInfos.size() != 20000) state.SkipWithError("catalogue incomplete");
      },
      [&] {
        bare.clear();
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(folder.jmgFolder())) files.push_back(entry.path());
        // Declared outside the file loop so that its memory is reused from pack to pack.
        std::vector<std::uint8_t> index;
        for (const auto& path : files) {
          std::FILE* file = std::fopen(path.c_str(), "rb");
          std::uint8_t count[2];
          if (!file || std::fread(count, 1, 2, file) != 2) state.SkipWithError("bare read failed");
          // The count is two bytes, low byte first: 400 is stored as 0x90 0x01, which is 144 +
          // 256. The index follows directly with 32 bytes per entry, here 12,800.
          const std::size_t entries = count[0] | (count[1] << 8);
          index.resize(entries * 32);
          if (std::fread(index.data(), 1, index.size(), file) != index.size()) state.SkipWithError("bare read failed");
          std::fclose(file);
          for (std::size_t k = 0; k < entries; ++k) {
            const std::uint8_t* p = index.data() + k * 32;
            // Byte 0 is the name's length and the name starts at byte 1. Position and size sit at
            // 24 and 28, which leaves room for 23 characters.
            std::string name(reinterpret_cast<const char*>(p + 1), p[0]);
            // Cuts the extension off. It relies on a dot being present, as in all names PackFolder
            // writes; without one, find returns npos and resize throws.
            name.resize(name.find('.'));
            std::int32_t position, size;
            // memcpy avoids an unaligned read through a cast pointer. The values are taken in the
            // machine's own byte order.
            std::memcpy(&position, p + 24, 4);
            std::memcpy(&size, p + 28, 4);
            bare[name] = {path.string(), position, size};
          }
        }
        if (bare.size() != 20000) state.SkipWithError("bare catalogue incomplete");
      });
  state.counters["init_ms"] = timing.ours * 1000 / static_cast<double>(state.iterations());
  state.counters["bare_ms"] = timing.baseline * 1000 / static_cast<double>(state.iterations());
  state.counters["time_ratio"] = timing.ours / timing.baseline;
  // Leaves no catalogue behind for the next benchmark, since the folder goes away with this
  // function.
  TM::Reset();
}
BENCHMARK(BM_InitCatalogue)->Unit(benchmark::kMillisecond)->MinTime(2);

// Goal: time_ratio (200 GetJpg over the bare loop) <= 1.2.
void BM_GetJpgEtc(benchmark::State& state) {
  // Side and picture count also shape the baseline, which creates its textures from kSide instead
  // of reading the size from each record.
  constexpr int kSide = 256;
  constexpr int kPictures = 200;
  const auto format = engine::TextureFormat::ETC_RGB4;
  qz::PictureRecord etc{static_cast<int>(format), kSide, kSide,
                        Noise(*engine::TextureFormats::LevelSize(format, kSide, kSide), 5)};
  PackFolder folder(1, kPictures, etc);
  TM::Reset();
  // Building the catalogue stays outside the measurement; the names and offsets below depend on
  // it.
  TM::Init();
  const fs::path pack = folder.jmgFolder() / "pack0.jmg";
  std::vector<std::string> names;
  // Without ".jpg", because the catalogue's keys have no extension.
  for (int i = 0; i < kPictures; ++i) names.push_back("p0_" + std::to_string(i));
  std::vector<BareEntry> entries;
  // Offsets are looked up ahead of time, so the bare loop does pure reading and uploading. at
  // throws if a picture is missing from the catalogue.
  for (const auto& name : names) entries.push_back({pack.string(), TM::jpgInfos.at(name).position, TM::jpgInfos.at(name).size});
  auto timing = Measure(
      state,
      [&] {
        for (const auto& name : names) benchmark::DoNotOptimize(TM::GetJpg(qz::ETextureUseType::UI, name).get());
        // Timed on purpose as the counterpart of the baseline, whose textures are released when
        // its vector is destroyed.
        TM::ClearUseType(qz::ETextureUseType::UI);
      },
      [&] {
        // Opened once for all 200 pictures, with one seek for each.
        std::FILE* file = std::fopen(pack.c_str(), "rb");
        std::vector<std::shared_ptr<engine::Texture2D>> textures;
        for (const auto& entry : entries) {
          std::uint8_t header[10];
          std::fseek(file, entry.position, SEEK_SET);
          // An entry's size includes the ten header bytes in front of the raw texture data. The
          // header is read to move past it and is not interpreted.
          Bytes data(static_cast<std::size_t>(entry.size) - 10);
          if (std::fread(header, 1, 10, file) != 10 || std::fread(data.data(), 1, data.size(), file) != data.size())
            state.SkipWithError("bare read failed");
          auto texture = engine::Texture2D::Create(kSide, kSide, format, false);
          texture->LoadRawTextureData(data);
          texture->Apply();
          // Keeps all 200 textures alive until the end of the pass, so that none is freed early
          // and its memory reused.
          textures.push_back(std::move(texture));
        }
        std::fclose(file);
        benchmark::DoNotOptimize(textures.data());
      });
  state.counters["getjpg_ms"] = timing.ours * 1000 / static_cast<double>(state.iterations());
  state.counters["bare_ms"] = timing.baseline * 1000 / static_cast<double>(state.iterations());
  state.counters["time_ratio"] = timing.ours / timing.baseline;
  TM::Reset();
}
BENCHMARK(BM_GetJpgEtc)->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace

BENCHMARK_MAIN();
