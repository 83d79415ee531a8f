// The UI layer's frame pass over a canvas of 2,000 images and 300 labels:
//   a full layout and mesh rebuild of everything, against building the same
//   vertex arrays in a bare loop (quads from the same rectangles; glyph quads
//   from HarfBuzz shaping and FreeType metrics held in a plain map)
//   (goal: ratio <= 2);
//   an idle frame, which must rebuild no mesh (idle_rebuilds = 0) and cost at
//   most 5 % of a full rebuild (goal: idle_share <= 0.05).
// Figures are medians of the per-iteration times of each side.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ot.h>
#include <hb.h>

#include "engine/FrameLoop.h"
#include "engine/GameObject.h"
#include "engine/Screen.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasUpdateRegistry.h"
#include "engine/ui/Font.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/GridLayoutGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"

namespace {

using engine::GameObject;
using namespace engine::ui;

constexpr int kImages = 2000;
// Each side builds its labels from this count and LabelText, so both shape the same strings. Four
// labels fit across 580, which makes 75 rows of 24: 1800 units, far below the bottom of a 720-high
// canvas.
constexpr int kLabels = 300;
constexpr int kFontSize = 16;
constexpr float kImageCell = 14, kLabelWidth = 140, kLabelHeight = 24;

// The text depends on i alone: 61 gives "物品 61 裝備 Lv1". UIScene and BareBuilder can therefore each
// call it and still get equal work.
std::string LabelText(int i) { return "物品 " + std::to_string(i) + " 裝備 Lv" + std::to_string(i % 60); }

double Seconds(const std::function<void()>& work) {
  auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The median of per-iteration times: the machine's other work shows in the
// tails, not in the middle.
double Median(std::vector<double> times) {
  // The vector came by value, so sorting leaves the caller's samples in the order they were taken.
  std::sort(times.begin(), times.end());
  // With 101 samples this is index 50, the true middle; an even count takes the upper of the two
  // middle values (index 2 of 4).
  return times.empty() ? 0 : times[times.size() / 2];
}

// The benchmark's canvas: two grids, one of images, one of labels.
class UIScene {
 public:
  UIScene() {
    engine::Screen::SetResolution(1280, 720);
    canvas_ = GameObject::Create("Canvas", nullptr, true);
    canvas_->AddComponent<Canvas>();
    auto* images = Grid("Images", {0, 0}, {700, 720}, {kImageCell, kImageCell});
    for (int i = 0; i < kImages; ++i) {
      // The local handle ends with each pass while graphics_ keeps a raw pointer, so the objects
      // must stay alive through the hierarchy under canvas_.
      auto child = GameObject::Create("Image", images->transform(), true);
      child->AddComponent<Image>()->set_color({0.5f, 0.5f, 1, 1});
      graphics_.push_back(child->GetComponent<Graphic>());
    }
    auto* labels = Grid("Labels", {700, 0}, {580, 720}, {kLabelWidth, kLabelHeight});
    for (int i = 0; i < kLabels; ++i) {
      auto child = GameObject::Create("Label", labels->transform(), true);
      auto* text = child->AddComponent<Text>();
      text->set_fontSize(kFontSize);
      text->set_text(LabelText(i));
      graphics_.push_back(text);
    }
    CanvasUpdateRegistry::PerformUpdate();  // warm: glyphs in the atlas
  }
  // Dirties the layout and each graphic by hand, then makes the same PerformUpdate call as Idle.
  // The marks are the only difference between the two measured frames, and they must come before
  // the call to count in it.
  void FullRebuild() {
    CanvasUpdateRegistry::MarkLayoutDirty();
    for (Graphic* graphic : graphics_) graphic->SetVerticesDirty();
    CanvasUpdateRegistry::PerformUpdate();
  }
  void Idle() { CanvasUpdateRegistry::PerformUpdate(); }
  std::size_t VertexCount() const {
    std::size_t count = 0;
    for (Graphic* graphic : graphics_) count += graphic->mesh().vertices.size();
    return count;
  }

 private:
  // The positions and sizes passed in here return as the literals 700, 580 and 720 in
  // BareBuilder::Build. Change both together, or the two sides no longer build the same
  // rectangles.
  GameObject* Grid(const char* name, engine::Vector2 at, engine::Vector2 size, engine::Vector2 cell) {
    auto object = GameObject::Create(name, canvas_->transform(), true);
    auto* rect = object->rectTransform();
    rect->set_anchorMin({0, 0});
    rect->set_anchorMax({0, 0});
    rect->set_pivot({0, 0});
    rect->set_anchoredPosition(at);
    rect->set_sizeDelta(size);
    object->AddComponent<GridLayoutGroup>()->cellSize = cell;
    return object.get();
  }
  std::shared_ptr<GameObject> canvas_;
  // Not owned; valid only as long as canvas_ and its children are.
  std::vector<Graphic*> graphics_;
};

// The baseline: the same quads written by hand, with its own FreeType face
// and HarfBuzz font over the same file.
class BareBuilder {
 public:
  struct Vertex {
    float x, y, z;
    unsigned char r, g, b, a;
    float u0, v0, u1, v1;
  };
  struct Mesh {
    std::vector<Vertex> vertices;
    std::vector<std::uint32_t> indices;
  };
  struct Metrics {
    int left, top, width, height;
  };

  // Labels and mesh slots must be filled before Build runs, since it indexes both. FreeType and
  // HarfBuzz must open the same face index of the same file, because glyph numbers from shaping
  // are handed straight to FT_Load_Glyph.
  BareBuilder() {
    FT_Init_FreeType(&library_);
    FT_New_Face(library_, Font::kDefaultFontFile, 3, &face_);  // Noto Sans CJK TC is face 3 of the collection
    FT_Set_Pixel_Sizes(face_, 0, kFontSize);
    hbFace_ = hb_face_create(hb_blob_create_from_file(Font::kDefaultFontFile), 3);
    hbFont_ = hb_font_create(hbFace_);
    hb_ot_font_set_funcs(hbFont_);
    // HarfBuzz then reports advances in 1/64 pixel: one em is 16 * 64 = 1024 units, which Label
    // divides by 64 to get 16 pixels.
    hb_font_set_scale(hbFont_, kFontSize * 64, kFontSize * 64);
    buffer_ = hb_buffer_create();
    for (int i = 0; i < kLabels; ++i) labels_.push_back(LabelText(i));
    meshes_.resize(kImages + kLabels);
    Build();  // warm: every glyph's metrics known
  }
  // The face goes before its library, because FT_Done_FreeType also frees faces still open.
  ~BareBuilder() {
    hb_buffer_destroy(buffer_);
    hb_font_destroy(hbFont_);
    hb_face_destroy(hbFace_);
    FT_Done_Face(face_);
    FT_Done_FreeType(library_);
  }

  // Clearing a vector keeps its capacity, so after the constructor's warm pass the timed passes
  // refill the same memory instead of allocating.
  void Build() {
    int columns = static_cast<int>(700 / kImageCell);
    for (int i = 0; i < kImages; ++i) {
      // y grows upward and rows fill from the top. With 50 columns, image 0 has its lower edge at
      // 720 - 14 = 706, and image 50 starts the second row at x = 0, y = 692.
      float x = static_cast<float>(i % columns) * kImageCell, y = 720 - static_cast<float>(i / columns + 1) * kImageCell;
      Mesh& mesh = meshes_[static_cast<std::size_t>(i)];
      mesh.vertices.clear();
      mesh.indices.clear();
      Quad(mesh, x, y, x + kImageCell, y + kImageCell, 0, 0, 1, 1);
    }
    int labelColumns = static_cast<int>(580 / kLabelWidth);
    for (int i = 0; i < kLabels; ++i) {
      float x = 700 + static_cast<float>(i % labelColumns) * kLabelWidth;
      float top = 720 - static_cast<float>(i / labelColumns) * kLabelHeight;
      // Label meshes follow the image meshes, so label 0 is slot 2000.
      Mesh& mesh = meshes_[static_cast<std::size_t>(kImages + i)];
      mesh.vertices.clear();
      mesh.indices.clear();
      // Label wants a baseline, not a top edge. Label 5 has its top at 720 - 24 = 696 and so its
      // baseline at 696 - 18.56 = 677.44.
      Label(mesh, labels_[static_cast<std::size_t>(i)], x, top - ascent_);
    }
  }
  std::size_t VertexCount() const {
    std::size_t count = 0;
    for (const Mesh& mesh : meshes_) count += mesh.vertices.size();
    return count;
  }

 private:
  static void Quad(Mesh& mesh, float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1) {
    // Indices count from the quad's first vertex, because a label puts many quads in one mesh: its
    // second glyph starts at 4 and adds 4, 5, 6, 6, 7, 4.
    auto first = static_cast<std::uint32_t>(mesh.vertices.size());
    mesh.vertices.push_back({x0, y1, 0, 255, 255, 255, 255, u0, v1, 0, 0});
    mesh.vertices.push_back({x1, y1, 0, 255, 255, 255, 255, u1, v1, 0, 0});
    mesh.vertices.push_back({x1, y0, 0, 255, 255, 255, 255, u1, v0, 0, 0});
    mesh.vertices.push_back({x0, y0, 0, 255, 255, 255, 255, u0, v0, 0, 0});
    mesh.indices.insert(mesh.indices.end(), {first, first + 1, first + 2, first + 2, first + 3, first});
  }
  // Renders a glyph only on its first use, to learn the bitmap's size and offsets in whole pixels.
  // The numbers are copied out because the face has a single glyph slot that the next load
  // overwrites. The returned reference survives later insertions, as unordered_map does not move
  // its elements.
  const Metrics& MetricsOf(std::uint32_t glyph) {
    auto it = metrics_.find(glyph);
    if (it != metrics_.end()) return it->second;
    FT_Load_Glyph(face_, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP);
    FT_Render_Glyph(face_->glyph, FT_RENDER_MODE_NORMAL);
    const auto& bitmap = face_->glyph->bitmap;
    return metrics_[glyph] = {face_->glyph->bitmap_left, face_->glyph->bitmap_top, static_cast<int>(bitmap.width),
                              static_cast<int>(bitmap.rows)};
  }
  void Label(Mesh& mesh, const std::string& text, float x, float baseline) {
    hb_buffer_reset(buffer_);
    hb_buffer_add_utf8(buffer_, text.data(), static_cast<int>(text.size()), 0, static_cast<int>(text.size()));
    // Reset also drops the script, direction and language, so they are guessed anew for each
    // string, after the text is added and before shaping needs them.
    hb_buffer_guess_segment_properties(buffer_);
    hb_shape(hbFont_, buffer_, nullptr, 0);
    unsigned count = 0;
    hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer_, &count);
    hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer_, &count);
    float pen = x;
    for (unsigned i = 0; i < count; ++i) {
      // After hb_shape, codepoint holds a glyph index of the font, no longer a Unicode character.
      const Metrics& m = MetricsOf(infos[i].codepoint);
      float x0 = pen + static_cast<float>(m.left), y1 = baseline + static_cast<float>(m.top);
      // top is measured up from the baseline, so a glyph with top 12 and height 15 reaches 3
      // pixels below it. The texture coordinates are constants, since this side has no atlas.
      Quad(mesh, x0, y1 - static_cast<float>(m.height), x0 + static_cast<float>(m.width), y1, 0, 0, 0.01f, 0.01f);
      pen += static_cast<float>(positions[i].x_advance) / 64.0f;
    }
  }

  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
  hb_face_t* hbFace_ = nullptr;
  hb_font_t* hbFont_ = nullptr;
  hb_buffer_t* buffer_ = nullptr;
  float ascent_ = 1.16f * kFontSize;
  std::vector<std::string> labels_;
  std::vector<Mesh> meshes_;
  std::unordered_map<std::uint32_t, Metrics> metrics_;
};

void BM_FullRebuild(benchmark::State& state) {
  engine::FrameLoop loop;
  UIScene scene;
  BareBuilder bare;
  std::vector<double> fullTimes, bareTimes;
  for (auto _ : state) {
    // Both sides are timed in each iteration, so a slow spell of the machine falls on both and
    // disturbs the ratio less. Their warm passes ran in the constructors, outside the timing.
    fullTimes.push_back(Seconds([&] { scene.FullRebuild(); }));
    bareTimes.push_back(Seconds([&] { bare.Build(); }));
  }
  double full = Median(fullTimes), baseline = Median(bareTimes);
  state.counters["full_rebuild_ms"] = full * 1e3;
  state.counters["bare_loop_ms"] = baseline * 1e3;
  state.counters["ratio"] = full / baseline;  // goal: <= 2
  state.counters["vertices"] = static_cast<double>(scene.VertexCount());
  state.counters["bare_vertices"] = static_cast<double>(bare.VertexCount());
}
// The time the library itself prints covers both sides together; the counters hold the separate
// figures.
BENCHMARK(BM_FullRebuild)->Unit(benchmark::kMillisecond)->Iterations(101);

void BM_IdleFrame(benchmark::State& state) {
  engine::FrameLoop loop;
  UIScene scene;
  std::vector<double> fullTimes, idleTimes;
  std::uint64_t rebuilds = 0;
  for (auto _ : state) {
    fullTimes.push_back(Seconds([&] { scene.FullRebuild(); }));
    // Read after the full rebuild, so that only meshes rebuilt by the idle frame are counted.
    std::uint64_t before = Graphic::meshRebuildCount();
    idleTimes.push_back(Seconds([&] { scene.Idle(); }));
    rebuilds += Graphic::meshRebuildCount() - before;
  }
  double full = Median(fullTimes), idle = Median(idleTimes);
  state.counters["idle_frame_ms"] = idle * 1e3;
  state.counters["full_rebuild_ms"] = full * 1e3;
  state.counters["idle_share"] = idle / full;  // goal: <= 0.05
  // A sum over all iterations, not a mean: a single mesh rebuilt in one idle frame already shows
  // as 1.
  state.counters["idle_rebuilds"] = static_cast<double>(rebuilds);  // goal: 0
}
BENCHMARK(BM_IdleFrame)->Unit(benchmark::kMillisecond)->Iterations(101);

}  // namespace

BENCHMARK_MAIN();
