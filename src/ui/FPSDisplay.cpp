/*
 * Builds a small overlay canvas with one text and refreshes it each frame. Start creates the
 * objects and keeps only a weak handle to the overlay; Update smooths the frame time and reasserts
 * the target rate, then Show lays the label out again for the current screen size. OnDestroy takes
 * the overlay down.
 */
#include "ui/FPSDisplay.h"

#include <cstdio>

#include "engine/Application.h"
#include "engine/GameObject.h"
#include "engine/Screen.h"
#include "engine/Time.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Text.h"

namespace qz {
namespace {

constexpr int kOverlaySortOrder = 32767;  // above every other canvas

}  // namespace

std::string FPSDisplay::Label() const {
  char text[64];
  double seconds = deltaTime;
  // A smoothed time of 0.02 s reads "20.0 ms (50 fps)"; the zero before the first update reads 0
  // fps instead of dividing by zero.
  std::snprintf(text, sizeof text, "%.1f ms (%.0f fps)", seconds * 1000.0, seconds > 0 ? 1.0 / seconds : 0.0);
  return text;
}

FPSDisplay::Layout FPSDisplay::LayoutFor(int screenWidth, int screenHeight) {
  // Integer arithmetic throughout: 1920 x 1080 gives a top of 540, a height of 21 and a font size
  // of 43.
  return {{0, static_cast<float>(screenHeight / 2), static_cast<float>(screenWidth),
           static_cast<float>(screenHeight * 2 / 100)},
          screenHeight * 4 / 100};
}

void FPSDisplay::Start() {
  // The engine has no vertical synchronisation of its own to switch off:
  // the frame loop keeps to the target frame rate.
  engine::Application::set_targetFrameRate(target);
  auto overlay = engine::GameObject::Create("FPSDisplay", transform(), true);
  overlay->AddComponent<engine::ui::Canvas>()->set_sortOrder(kOverlaySortOrder);
  auto label = engine::GameObject::Create("Label", overlay->transform(), true);
  auto* text = label->AddComponent<engine::ui::Text>();
  text->set_alignment(engine::ui::TextAnchor::UpperLeft);
  // The font is about twice as tall as the label's rectangle, so the text must be allowed to run
  // past it.
  text->set_verticalOverflow(engine::ui::VerticalWrapMode::Overflow);
  text->set_color({0, 0, 0.5f, 1});
  text->set_raycastTarget(false);
  overlay_ = overlay;
}

void FPSDisplay::Update() {
  // Moves a tenth of the way to the newest frame time: from 0, two frames of 0.02 s give 0.002 and
  // then 0.0038. Unscaled time keeps the reading independent of the time scale.
  deltaTime += (static_cast<float>(engine::Time::unscaledDeltaTime()) - deltaTime) * 0.1f;
  if (engine::Application::targetFrameRate() != target) engine::Application::set_targetFrameRate(target);
  Show();
}

void FPSDisplay::Show() {
  auto overlay = overlay_.lock();
  if (!overlay || overlay->destroyed()) return;
  engine::Transform* child = overlay->transform()->Find("Label");
  auto* text = child ? child->gameObject()->GetComponent<engine::ui::Text>() : nullptr;
  if (text == nullptr) return;
  Layout layout = LayoutFor(engine::Screen::width(), engine::Screen::height());
  engine::RectTransform* rect = child->gameObject()->rectTransform();
  rect->set_anchorMin({0, 0});
  rect->set_anchorMax({0, 0});
  rect->set_pivot({0, 1});  // measured from the top, as the rectangle is
  // Layout measures y from the top while the anchor is at the bottom, hence the subtraction.
  rect->set_anchoredPosition({layout.rect.x, static_cast<float>(engine::Screen::height()) - layout.rect.y});
  rect->set_sizeDelta({layout.rect.width, layout.rect.height});
  text->set_fontSize(layout.fontSize);
  text->set_text(Label());
}

void FPSDisplay::OnDestroy() {
  if (auto overlay = overlay_.lock()) engine::Object::Destroy(overlay);
}

}  // namespace qz
