// Characters, each against a baseline measured in the same run:
// - Jmp::Combine of the nine layers of a full character (every animation)
//   against a bare loop copying the same frame rectangles (goal: ratio <= 3);
// - ImagePacker::PackImage of that character's frames against stb_rect_pack
//   on the same rectangles, searching the smallest power-of-two atlas too
//   (goals: time ratio <= 10, atlas area ratio <= 1.2);
// - the colour-index to RGB565 conversion of the atlas against memcpy of the
//   same number of bytes (goal: ratio <= 2);
// - RolePicManager::Init over 100 packs of 500 entries against a bare read
//   of the same index bytes (goal: ratio <= 1.3).
#include <benchmark/benchmark.h>

#define STB_RECT_PACK_IMPLEMENTATION
#include <stb/stb_rect_pack.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "sprites/Jmp.h"
#include "sprites/JmpWriter.h"
#include "sprites/RolePicManager.h"
#include "sprites/atlaspack/ImagePacker.h"
#include "support/TestSupport.h"

namespace {

using Clock = std::chrono::steady_clock;
using qz::Bmp;
using qz::ERolePart;
using qz::Jmp;

double Seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// One layer of a full character: every animation id 0-78 with four frames
// of a 96 x 128 picture whose stored rectangle depends on the layer.
std::shared_ptr<Jmp> Layer(ERolePart part, std::uint16_t picId, int width, int height, int seed) {
  Jmp source;
  source.colorTable = qz::VKColor::NewTable();
  source.bmps.resize(Jmp::JXT_SIZE);
  for (int a = 0; a < Jmp::JXT_SIZE - 1; ++a) {
    auto frames = std::make_shared<qz::BmpArray>();
    for (int f = 0; f < 4; ++f) {
      auto frame = std::make_shared<Bmp>();
      frame->width = 96, frame->height = 128;
      frame->dataWidth = width - (a + f) % 9, frame->dataHeight = height - (a * 3 + f) % 11;
      frame->dataOffsetX = (96 - frame->dataWidth) / 2 + (f % 3) - 1;
      frame->dataOffsetY = (128 - frame->dataHeight) / 2 + (a % 5) - 2;
      frame->data.resize(static_cast<std::size_t>(frame->dataWidth * frame->dataHeight));
      for (std::size_t i = 0; i < frame->data.size(); ++i) frame->data[i] = static_cast<std::uint8_t>((i * 13 + static_cast<std::size_t>(seed)) % 224 + 16);
      frames->push_back(std::move(frame));
    }
    source.bmps[static_cast<std::size_t>(a)] = std::move(frames);
  }
  const qz::JmpRecord record = qz::JmpWriter::Write(source);
  return std::make_shared<Jmp>(picId, part, record.bytes, record.jxtData, std::nullopt);
}

const std::vector<std::shared_ptr<Jmp>>& FullCharacter() {
  static const std::vector<std::shared_ptr<Jmp>> layers = {
      Layer(ERolePart::Body, 1001, 56, 100, 1),   Layer(ERolePart::Hair, 3001, 40, 30, 2),
      Layer(ERolePart::Helm, 4001, 44, 30, 3),    Layer(ERolePart::Wrist, 5001, 50, 20, 4),
      Layer(ERolePart::Boots, 6001, 40, 20, 5),   Layer(ERolePart::Clothes, 2001, 56, 60, 6),
      Layer(ERolePart::Clothes, 2002, 50, 40, 7), Layer(ERolePart::Weapon, 7001, 80, 110, 8),
      Layer(ERolePart::Cape, 8001, 60, 90, 9)};
  return layers;
}

const std::shared_ptr<Jmp>& Composite() {
  static const std::shared_ptr<Jmp> composite = Jmp::Combine(FullCharacter());
  return composite;
}

std::vector<const Bmp*> Frames(const Jmp& jmp) {
  std::vector<const Bmp*> frames;
  for (const auto& animation : jmp.bmps)
    if (animation)
      for (const auto& frame : *animation)
        if (frame) frames.push_back(frame.get());
  return frames;
}

// Copies each layer's stored rectangles into a new full frame per animation
// frame (a composite's frames are new too): the data movement of
// composition without its rules.
void BareCopy(const std::vector<std::shared_ptr<Jmp>>& layers, std::vector<std::vector<std::uint8_t>>& targets) {
  std::size_t slot = 0;
  for (std::size_t a = 0; a < 79; ++a)
    for (std::size_t f = 0; f < 4; ++f, ++slot) {
      std::vector<std::uint8_t>& target = targets[slot];
      target = std::vector<std::uint8_t>(96 * 128);
      for (const auto& layer : layers) {
        const Bmp& frame = *(*layer->bmps[a])[f];
        for (int row = 0; row < frame.dataHeight; ++row)
          std::memcpy(target.data() + static_cast<std::size_t>((frame.dataOffsetY + row) * 96 + frame.dataOffsetX),
                      frame.data.data() + static_cast<std::size_t>(row * frame.dataWidth), static_cast<std::size_t>(frame.dataWidth));
      }
    }
}

void BM_Combine(benchmark::State& state) {
  const auto& layers = FullCharacter();
  std::vector<std::vector<std::uint8_t>> targets(79 * 4);
  double combine = 0, baseline = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    auto composite = Jmp::Combine(layers);
    benchmark::DoNotOptimize(composite);
    combine += Seconds(start);
    start = Clock::now();
    BareCopy(layers, targets);
    benchmark::DoNotOptimize(targets.data());
    baseline += Seconds(start);
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["combine_ms"] = combine / n * 1e3;
  state.counters["bare_copy_ms"] = baseline / n * 1e3;
  state.counters["ratio"] = combine / baseline;  // goal: <= 3
}
BENCHMARK(BM_Combine)->Unit(benchmark::kMillisecond)->Iterations(20);

// stb_rect_pack on the same rectangles: the smallest power-of-two atlas over
// the power-of-two widths.
long StbSmallestArea(const std::vector<const Bmp*>& frames) {
  std::vector<stbrp_rect> rects(frames.size());
  std::vector<stbrp_node> nodes(4096);
  long best = 0;
  for (int width = 64; width <= 4096; width *= 2) {
    for (std::size_t i = 0; i < frames.size(); ++i) rects[i] = {static_cast<int>(i), frames[i]->dataWidth, frames[i]->dataHeight, 0, 0, 0};
    stbrp_context context;
    stbrp_init_target(&context, width, 4096, nodes.data(), static_cast<int>(nodes.size()));
    if (!stbrp_pack_rects(&context, rects.data(), static_cast<int>(rects.size()))) continue;
    int height = 0;
    for (const auto& rect : rects) height = std::max(height, rect.y + rect.h);
    int pow2 = 1;
    while (pow2 < height) pow2 *= 2;
    const long area = static_cast<long>(width) * pow2;
    if (best == 0 || area < best) best = area;
  }
  return best;
}

void BM_PackImage(benchmark::State& state) {
  const auto frames = Frames(*Composite());
  double pack = 0, fresh = 0, search = 0, baseline = 0;
  long area = 0, stbArea = 0;
  // The atlas maker gives each request the memory of an atlas already
  // handed on; the figure for new memory (the first atlas) is reported too.
  std::optional<atlaspack::ImagePacker::AtlasInfo> atlas;
  for (auto _ : state) {
    atlaspack::ImagePacker packer;
    auto start = Clock::now();
    if (packer.PackImage(frames, Composite()->colorTable, true, false, 4096, 4096, 0, 7, atlas) != atlaspack::FailCode::Success)
      state.SkipWithError("packing failed");
    pack += Seconds(start);
    area = static_cast<long>(atlas->width) * atlas->height;
    {
      atlaspack::ImagePacker newMemory;
      std::optional<atlaspack::ImagePacker::AtlasInfo> newAtlas;
      start = Clock::now();
      newMemory.PackImage(frames, Composite()->colorTable, true, false, 4096, 4096, 0, 7, newAtlas);
      fresh += Seconds(start);
    }
    // The placement search alone, again from the largest size.
    packer.outputWidth = packer.outputHeight = 4096;
    start = Clock::now();
    benchmark::DoNotOptimize(packer.PackImageRectangles(frames));
    search += Seconds(start);
    start = Clock::now();
    stbArea = StbSmallestArea(frames);
    baseline += Seconds(start);
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["frames"] = static_cast<double>(frames.size());
  state.counters["pack_ms"] = pack / n * 1e3;
  state.counters["new_memory_pack_ms"] = fresh / n * 1e3;
  state.counters["search_ms"] = search / n * 1e3;
  state.counters["stb_ms"] = baseline / n * 1e3;
  state.counters["time_ratio"] = pack / baseline;  // goal: <= 10
  state.counters["new_memory_time_ratio"] = fresh / baseline;
  state.counters["search_ratio"] = search / baseline;
  state.counters["area_ratio"] = static_cast<double>(area) / static_cast<double>(stbArea);  // goal: <= 1.2
}
BENCHMARK(BM_PackImage)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_IndexToRgb565(benchmark::State& state) {
  const auto frames = Frames(*Composite());
  atlaspack::ImagePacker packer;
  std::optional<atlaspack::ImagePacker::AtlasInfo> atlas;
  packer.PackImage(frames, Composite()->colorTable, true, false, 4096, 4096, 0, 7, atlas);
  // PackImage forgets its placements once done; search them again for the conversion alone.
  packer.outputWidth = packer.outputHeight = 4096;
  packer.PackImageRectangles(frames);
  const std::size_t bytes = static_cast<std::size_t>(packer.outputWidth) * static_cast<std::size_t>(packer.outputHeight) * 2;
  const std::vector<std::uint8_t> source(bytes, 7);
  double convert = 0, baseline = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    auto image = packer.CreateOutputImage(frames, Composite()->colorTable, 7);
    benchmark::DoNotOptimize(image->rawData.data());
    convert += Seconds(start);
    start = Clock::now();
    std::vector<std::uint8_t> copy(bytes);
    std::memcpy(copy.data(), source.data(), bytes);
    benchmark::DoNotOptimize(copy.data());
    baseline += Seconds(start);
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["atlas_bytes"] = static_cast<double>(bytes);
  state.counters["convert_ms"] = convert / n * 1e3;
  state.counters["memcpy_ms"] = baseline / n * 1e3;
  state.counters["ratio"] = convert / baseline;  // goal: <= 2
}
BENCHMARK(BM_IndexToRgb565)->Unit(benchmark::kMillisecond)->Iterations(50);

// 100 packs of 500 entries over the role parts, records left out (an index
// may name records of any package).
const testsupport::TempDir& Packs() {
  static testsupport::TempDir dir;
  static bool written = false;
  if (!written) {
    for (int package = 1; package <= 100; ++package) {
      std::vector<std::uint8_t> index = {0xF4, 0x01};
      for (int k = 0; k < 500; ++k) {
        const int picId = package * 500 + k;
        std::uint8_t entry[93] = {};
        entry[0] = static_cast<std::uint8_t>(1 + k % 8);
        entry[1] = static_cast<std::uint8_t>(picId), entry[2] = static_cast<std::uint8_t>(picId >> 8);
        entry[3] = static_cast<std::uint8_t>(package);
        entry[13 + k % 79] = 4;
        index.insert(index.end(), entry, entry + 93);
      }
      std::ofstream(dir / qz::JmpInfo::FileName(static_cast<std::uint16_t>(package)), std::ios::binary)
          .write(reinterpret_cast<const char*>(index.data()), static_cast<std::streamsize>(index.size()));
    }
    written = true;
  }
  return dir;
}

void BM_RolePicManagerInit(benchmark::State& state) {
  const testsupport::TempDir& dir = Packs();
  std::vector<std::uint8_t> buffer(2 + 93 * 500);
  double init = 0, baseline = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    qz::RolePicManager::Init(dir.path());
    init += Seconds(start);
    start = Clock::now();
    for (int package = 1; package <= 100; ++package) {
      std::FILE* file = std::fopen((dir / qz::JmpInfo::FileName(static_cast<std::uint16_t>(package))).c_str(), "rb");
      benchmark::DoNotOptimize(std::fread(buffer.data(), 1, 2, file));
      benchmark::DoNotOptimize(std::fread(buffer.data() + 2, 1, buffer.size() - 2, file));
      std::fclose(file);
    }
    baseline += Seconds(start);
  }
  if (qz::RolePicManager::Count(ERolePart::Body) != 100 * 500 / 8 + 100 / 2) state.SkipWithError("entries missing");
  qz::RolePicManager::Clear();
  const auto n = static_cast<double>(state.iterations());
  state.counters["init_ms"] = init / n * 1e3;
  state.counters["bare_read_ms"] = baseline / n * 1e3;
  state.counters["ratio"] = init / baseline;  // goal: <= 1.3
}
BENCHMARK(BM_RolePicManagerInit)->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace

BENCHMARK_MAIN();
