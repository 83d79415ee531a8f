// Rich text from other players (chat lines, item descriptions): any text is
// parsed, laid out with its links, pictures, letter spacing and outline,
// placed and tapped, or refused with std::invalid_argument, never a crash.
// Each input has a frame loop of its own, so nothing piles up between inputs.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "engine/FrameLoop.h"
#include "engine/GameObject.h"
#include "engine/Screen.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasUpdateRegistry.h"
#include "ui/LetterSpacing.h"
#include "ui/Outline8.h"
#include "ui/UIText.h"
#include "ui/UITextBestFit.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 4096) return 0;  // layout time grows with the text; the matchers are tested long
  engine::FrameLoop loop;  // resets the engine now and when it goes
  engine::ui::CanvasUpdateRegistry::Install();
  engine::Screen::SetResolution(320, 240);
  auto canvas = engine::GameObject::Create("Canvas", nullptr, true);
  canvas->AddComponent<engine::ui::Canvas>();
  auto label = engine::GameObject::Create("label", canvas->transform(), true);
  auto* text = label->AddComponent<qz::UIText>();
  auto* spacing = label->AddComponent<qz::LetterSpacing>();
  spacing->useRichText = true;
  spacing->set_EnglisSpacing(5);
  spacing->set_ChineseSpacing(8);
  label->AddComponent<qz::Outline8>();
  label->AddComponent<qz::UITextBestFit>()->charecterLimit = 6;
  try {
    text->set_text(std::string(reinterpret_cast<const char*>(data), size));
  } catch (const std::invalid_argument&) {
  }
  loop.Step();
  loop.Step();
  for (const auto& link : text->urlInfos())
    for (const auto& rect : link.rects) text->OnPointerClickAt({rect.x, rect.y});
  return 0;
}
