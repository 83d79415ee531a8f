// Rich text against plain text, measured in the same run: rebuilding a chat
// log of 200 UIText lines, each with an item link and an animated emoticon
// (parsing, layout, link areas and underlines, picture placement), against
// the engine's plain text layout of the same characters in 200 labels
// (goal: ratio <= 1.5).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "engine/FrameLoop.h"
#include "engine/GameObject.h"
#include "engine/Screen.h"
#include "engine/Sprite.h"
#include "engine/Texture2D.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasUpdateRegistry.h"
#include "engine/ui/Text.h"
#include "textures/QZAtlasManager.h"
#include "ui/UIText.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kLines = 200;

double Seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

std::string ChatLine(int line, int variant) {
  std::string n = std::to_string(line * 2 + variant);
  return "Player" + n + ": look at <url=item:" + n + ">Sword of " + n +
         "</url> <quad a=Emoji s=smile size=20 h=20 c=3 o=2 /> nice, 好劍！";
}

struct ChatLog {
  engine::FrameLoop loop;
  std::shared_ptr<engine::GameObject> canvas;
  std::shared_ptr<engine::Texture2D> texture;
  std::vector<std::shared_ptr<engine::Sprite>> sprites;
  std::vector<qz::UIText*> rich;
  std::vector<engine::ui::Text*> plain;

  ChatLog() {
    engine::Screen::SetResolution(1280, 720);
    canvas = engine::GameObject::Create("Canvas", nullptr, true);
    canvas->AddComponent<engine::ui::Canvas>();
    texture = engine::Texture2D::Create(64, 16);
    for (const char* name : {"smile", "smile1", "smile2"}) {
      auto sprite = engine::Sprite::Create(texture, {0, 0, 16, 16});
      sprite->set_name(name);
      qz::QZAtlasManager::spriteTable["Emoji"][name] = sprite;
      sprites.push_back(sprite);
    }
    for (int line = 0; line < kLines; ++line) {
      rich.push_back(Label<qz::UIText>(line, 0));
      plain.push_back(Label<engine::ui::Text>(line, 640));
    }
  }
  template <class T>
  T* Label(int line, float x) {
    auto object = engine::GameObject::Create("line", canvas->transform(), true);
    auto* rect = object->rectTransform();
    rect->set_anchorMin({0, 0});
    rect->set_anchorMax({0, 0});
    rect->set_pivot({0, 0});
    rect->set_anchoredPosition({x, static_cast<float>(line % 24) * 30});
    rect->set_sizeDelta({300, 60});  // most lines wrap once
    auto* text = object->AddComponent<T>();
    text->set_fontSize(18);
    return text;
  }
  // One rebuild of the rich log: new texts, the mesh pass, the picture placement.
  void RebuildRich(int variant) {
    for (int line = 0; line < kLines; ++line) rich[static_cast<std::size_t>(line)]->set_text(ChatLine(line, variant));
    engine::ui::CanvasUpdateRegistry::PerformUpdate();
    for (auto* text : rich) text->Update();
  }
  // The same characters as plain labels (links already replaced).
  void RebuildPlain(int variant, const std::vector<std::string>& shown) {
    for (int line = 0; line < kLines; ++line)
      plain[static_cast<std::size_t>(line)]->set_text(shown[static_cast<std::size_t>(line * 2 + variant)]);
    engine::ui::CanvasUpdateRegistry::PerformUpdate();
  }
};

void BM_ChatLogRebuild(benchmark::State& state) {
  ChatLog log;
  std::vector<std::string> shown(2 * kLines);
  for (int variant = 0; variant < 2; ++variant) {
    log.RebuildRich(variant);
    for (int line = 0; line < kLines; ++line)
      shown[static_cast<std::size_t>(line * 2 + variant)] = log.rich[static_cast<std::size_t>(line)]->text();
    log.RebuildPlain(variant, shown);  // warms the glyph atlas for both
  }
  double rich = 0, plain = 0;
  int variant = 0;
  for (auto _ : state) {
    variant ^= 1;
    auto start = Clock::now();
    log.RebuildRich(variant);
    rich += Seconds(start);
    start = Clock::now();
    log.RebuildPlain(variant, shown);
    plain += Seconds(start);
  }
  std::size_t links = 0;
  for (auto* text : log.rich) links += text->urlInfos().size();
  if (links != kLines || log.rich[0]->imagePool().size() != 1 || log.rich[0]->urlInfos()[0].rects.empty() ||
      log.plain[0]->mesh().vertices.empty())
    state.SkipWithError("links, pictures or meshes missing");
  qz::QZAtlasManager::spriteTable.clear();
  const auto n = static_cast<double>(state.iterations());
  state.counters["rich_ms"] = rich / n * 1e3;
  state.counters["plain_ms"] = plain / n * 1e3;
  state.counters["ratio"] = rich / plain;  // goal: <= 1.5
}
BENCHMARK(BM_ChatLogRebuild)->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace

BENCHMARK_MAIN();
