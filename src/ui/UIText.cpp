/*
 * Turns marked-up text into a mesh with underlined, tappable links and inline pictures. set_text
 * strips the link tags, hands the result to the engine's layout and then records the picture tags,
 * so link and picture indices refer to the same stripped text. Each mesh build turns the indices
 * into link rectangles and picture corners and raises isDirty_; the next Update places pooled
 * child images from them. Clicks and the raycast filter test the rectangles of the last build.
 */
#include "ui/UIText.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

#include "engine/Debug.h"
#include "engine/GameObject.h"
#include "engine/Sprite.h"
#include "engine/Transform.h"
#include "engine/framework/Facade.h"
#include "engine/ui/Image.h"
#include "engine/ui/TextMarkup.h"
#include "engine/ui/UIGeometry.h"
#include "lua/LuaManager.h"
#include "ui/RichTextMarkup.h"
#include "ui/StringExtensionMethods.h"
#include "ui/UIGifImage.h"

namespace qz {
namespace {

using engine::Rect;
using engine::Vector2;
using engine::Vector3;
using engine::ui::UIVertex;
using engine::ui::VertexHelper;

// The character (code point) index of a byte offset of a UTF-8 text: the
// engine's layout emits four vertices per code point.
int CharacterIndex(const std::string& text, std::size_t byteOffset) {
  // Counts the decoded prefix: in "éa" the 'a' starts at byte 2 but gets index 1.
  return static_cast<int>(engine::ui::TextMarkup::DecodeUtf8(std::string_view(text).substr(0, byteOffset)).size());
}

template <class T>
T ParseAttribute(const std::string& value, const char* name) {
  T parsed{};
  auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), parsed);
  // The whole value must be consumed: "12px" is refused, and so is "2.5" when T is int, since
  // parsing stops at the point.
  if (error != std::errc() || end != value.data() + value.size())
    throw std::invalid_argument("UIText: quad attribute " + std::string(name) + "=" + value + " is not a plain number");
  return parsed;
}

// A box that starts as a point and grows to hold more points.
struct Box {
  float xMin = 0, yMin = 0, xMax = 0, yMax = 0;
  explicit Box(Vector3 p) : xMin(p.x), yMin(p.y), xMax(p.x), yMax(p.y) {}
  void Encapsulate(Vector3 p) {
    xMin = std::min(xMin, p.x);
    yMin = std::min(yMin, p.y);
    xMax = std::max(xMax, p.x);
    yMax = std::max(yMax, p.y);
  }
  Rect rect() const { return {xMin, yMin, xMax - xMin, yMax - yMin}; }
};

// A band one tenth of the box's height thick under the box, made from the
// template vertex with the underline's colour and texture coordinate.
void AddUnderline(VertexHelper& vh, const Rect& box, UIVertex model, engine::Color32 colour, Vector2 uv) {
  model.color = colour;
  model.uv0 = uv;
  float x0 = box.x, y0 = box.y, w = box.width, h = box.height;
  std::array<UIVertex, 4> quad = {model, model, model, model};
  quad[0].position = {x0, y0, 0};
  quad[1].position = {x0 + w, y0, 0};
  // y grows upwards: a box with y 10 and height 20 gets a band from 10 down to 8.
  quad[2].position = {x0 + w, y0 - 0.1f * h, 0};
  quad[3].position = {x0, y0 - 0.1f * h, 0};
  vh.AddUIVertexQuad(quad);
}

// Edges count as inside, so a point on an edge shared by two rectangles is in both.
bool Contains(const Rect& r, Vector2 p) { return p.x >= r.xMin() && p.x <= r.xMax() && p.y >= r.yMin() && p.y <= r.yMax(); }

}  // namespace

void UIText::Awake() {
  // A text set before the widget became a UIText (a template) is parsed too.
  std::string templateText = Text::text();
  // After set_text the base text equals m_text_, whose link tags are already gone; parsing that
  // again would empty urlInfos_, so only a differing base text is taken.
  if (!templateText.empty() && templateText != m_text_) {
    m_text_.clear();
    set_text(std::move(templateText));
  }
}

void UIText::Start() {
  if (auto* manager = engine::Facade::Instance().FindManager("LuaManager")) luaManager_ = manager->weak_from_this();
}

void UIText::set_text(std::string value) {
  // m_text_ holds the stripped text, so assigning the same link mark-up again does not stop here
  // but is parsed anew.
  if (value == m_text_) return;
  m_text_ = std::move(value);
  ExtractLinks();
  Text::set_text(m_text_);
  ExtractImages();
  SetVerticesDirty();
}

void UIText::ExtractLinks() {
  urlInfos_.clear();
  if (m_text_.empty()) return;
  // Each pass replaces one tag pair by its shown text, so a later link's position is measured in
  // text where the earlier tags are gone. "ab<url=7>cd</url>" becomes "abcd" with start 2 and
  // length 2, hence startIndex 8 and endIndex 15.
  while (auto match = RichTextMarkup::FindUrl(m_text_)) {
    UrlInfo link;
    link.urlText = std::string(match->groups[0].In(m_text_));
    link.showText = std::string(match->groups[1].In(m_text_));
    link.index = static_cast<int>(urlInfos_.size());
    int start = CharacterIndex(m_text_, match->whole.position);
    int length = static_cast<int>(engine::ui::TextMarkup::DecodeUtf8(link.showText).size());
    link.startIndex = 4 * start;
    link.endIndex = 4 * (start + length) - 1;
    std::string whole(match->whole.In(m_text_));
    m_text_ = StringExtensionMethods::ReplaceOnce(m_text_, whole, link.showText);
    urlInfos_.push_back(std::move(link));
  }
}

void UIText::ExtractImages() {
  imageInfos_.clear();
  if (m_text_.empty()) return;
  // Picture tags stay in the text, so the search resumes behind the last match; from the beginning
  // it would find the same tag forever.
  for (auto match = RichTextMarkup::FindImage(m_text_); match;
       match = RichTextMarkup::FindImage(m_text_, match->whole.position + match->whole.length)) {
    auto group = [&](std::size_t k) { return std::string(match->groups[k].In(m_text_)); };
    ImageInfo image;
    // Only the tag's first character matters: a tag at character 5 has its placeholder at vertices
    // 20 to 23.
    image.vertexIndex = 4 * CharacterIndex(m_text_, match->whole.position);
    image.atlasName = group(0);
    image.spriteName = group(1);
    image.width = ParseAttribute<float>(group(2), "size");
    image.height = ParseAttribute<float>(group(3), "h");
    image.count = ParseAttribute<int>(group(4), "c");
    image.offSetY = ParseAttribute<float>(group(5), "o");
    imageInfos_.push_back(std::move(image));
  }
}

void UIText::OnPopulateMesh(VertexHelper& vh, const Rect& rect) {
  if (!urlInfos_.empty()) RequestAsterisk();  // before the layout, so an atlas rebuild cannot move its glyphs
  Text::OnPopulateMesh(vh, rect);
  isDirty_ = true;
  // Links are measured while the placeholders still have their full squares; collapsed first, a
  // picture inside a link would add only a point to its rectangle.
  BuildLinkAreas(vh);
  CollapsePlaceholders(vh);
}

void UIText::BuildLinkAreas(VertexHelper& vh) {
  if (urlInfos_.empty()) return;
  // Taken before any underline is added, so that the appended quads are not read as characters of
  // a link.
  int count = vh.currentVertCount();
  Vector2 uv = AsteriskCentre();
  for (UrlInfo& link : urlInfos_) {
    link.rects.clear();
    // The rectangles are already cleared, so a link that was cut off cannot be hit.
    if (link.startIndex >= count) continue;  // cut off
    UIVertex last;
    vh.PopulateUIVertex(last, link.startIndex);
    Box box(last.position);
    engine::Color32 kept{0, 0, 0, 0};
    auto close = [&] {
      link.rects.push_back(box.rect());
      AddUnderline(vh, box.rect(), last, kept, uv);
    };
    for (int i = link.startIndex; i < link.endIndex && i < count; ++i) {
      // Looks at the vertex read before this one: the underline takes the most opaque colour met
      // so far, and the earlier one where alphas are equal. The colour carries over to the link's
      // next line.
      if (last.color.a > kept.a) kept = last.color;
      vh.PopulateUIVertex(last, i);
      // With a box spanning x 80 to 120, a vertex at x 0 closes that rectangle and starts a new
      // one at 0.
      if (last.position.x < box.xMin) {  // wrapped onto the next line
        close();
        box = Box(last.position);
      } else {
        box.Encapsulate(last.position);
      }
    }
    close();
  }
}

void UIText::CollapsePlaceholders(VertexHelper& vh) {
  int count = vh.currentVertCount();
  placedImages_ = 0;
  for (ImageInfo& image : imageInfos_) {
    if (image.vertexIndex + 3 >= count) continue;  // cut off
    ++placedImages_;
    UIVertex topLeft, bottomRight;
    vh.PopulateUIVertex(topLeft, image.vertexIndex);
    vh.PopulateUIVertex(bottomRight, image.vertexIndex + 2);
    // Four vertices on one point enclose no area, so the placeholder itself draws nothing; its
    // corners are kept below for PlaceImages.
    for (int k = 1; k <= 3; ++k) vh.SetUIVertex(topLeft, image.vertexIndex + k);
    image.leftTopVertex = topLeft.position;
    image.rightBottomVertex = bottomRight.position;
  }
}

void UIText::RequestAsterisk() const {
  auto used = font();
  if (!used) return;
  engine::ui::CharacterInfo info;
  if (!used->GetCharacterInfo(U'*', info, fontSize(), fontStyle()))
    used->RequestCharactersInTexture(U"*", fontSize(), fontStyle());
}

Vector2 UIText::AsteriskCentre() const {
  auto used = font();
  if (!used) return {0, 0};
  engine::ui::CharacterInfo info;
  if (!used->GetCharacterInfo(U'*', info, fontSize(), fontStyle())) {
    used->RequestCharactersInTexture(U"*", fontSize(), fontStyle());
    // Without a font or the glyph the underline falls back to the texture's corner coordinate.
    if (!used->GetCharacterInfo(U'*', info, fontSize(), fontStyle())) return {0, 0};
  }
  // The mean of the corners is the glyph's middle: u from 0.2 to 0.4 gives 0.3. The underline's
  // four corners share this one coordinate, so the band samples a single spot and has an even
  // fill.
  return {(info.uvBottomLeft.x + info.uvBottomRight.x + info.uvTopLeft.x + info.uvTopRight.x) / 4,
          (info.uvBottomLeft.y + info.uvBottomRight.y + info.uvTopLeft.y + info.uvTopRight.y) / 4};
}

void UIText::Update() {
  if (!isDirty_) return;
  // Cleared before placing, so a mesh build that happens meanwhile can raise it again.
  isDirty_ = false;
  PlaceImages();
}

void UIText::RefreshPool() {
  // Collected anew from the children each time, so no pointer to a removed child survives here.
  // The pool follows child order: picture k goes to the k-th child with a UIGifImage.
  imagePool_.clear();
  for (const auto& child : transform()->children())
    if (auto* gif = child->GetComponent<UIGifImage>()) imagePool_.push_back(gif);
  // The pool only grows; children left over from a longer text are kept for reuse and switched off
  // below.
  while (imagePool_.size() < imageInfos_.size()) {
    auto child = engine::GameObject::Create("Image", rectTransform(), true);
    child->transform()->set_localPosition({0, 0, 0});
    child->transform()->set_localScale({1, 1, 1});
    imagePool_.push_back(child->AddComponent<UIGifImage>());
  }
  for (std::size_t k = 0; k < imagePool_.size(); ++k) {
    bool used = k < placedImages_;
    UIGifImage* gif = imagePool_[k];
    gif->set_enabled(used);
    gif->image()->set_enabled(used);
    // The pictures must not catch the pointer in place of the label and its links.
    gif->image()->set_raycastTarget(false);
  }
}

void UIText::PlaceImages() {
  RefreshPool();
  Vector2 pivot = rectTransform()->pivot();
  for (std::size_t k = 0; k < placedImages_; ++k) {
    const ImageInfo& info = imageInfos_[k];
    UIGifImage* gif = imagePool_[k];
    engine::ui::Image* image = gif->image();
    if (!image->sprite() || image->sprite()->name() != info.spriteName)
      gif->SetSprite(info.atlasName, info.spriteName, info.count);
    image->set_color({1, 1, 1, 1});
    engine::RectTransform* rect = gif->gameObject()->rectTransform();
    // With both anchors on the label's pivot, anchoredPosition is measured from the origin of the
    // mesh's local coordinates, so vertex positions can be used directly.
    rect->set_anchorMin(pivot);
    rect->set_anchorMax(pivot);
    rect->set_sizeDelta({info.width, info.height});
    // Gives the picture's centre: left 10 and width 30 make x 25; bottom -40, height 20 and
    // offSetY 5 make y -35.
    rect->set_anchoredPosition(
        {info.leftTopVertex.x + info.width / 2, info.rightBottomVertex.y + info.height / 2 - info.offSetY});
  }
}

bool UIText::ToLocal(Vector2 screenPoint, Vector2& local) const {
  // The UI is drawn in screen space: the camera's screen and world agree.
  return engine::ui::PlacementOf(*transform()).toCanvas.Invert(screenPoint, local);
}

bool UIText::HitsLink(Vector2 local, const UrlInfo& link) const {
  return std::any_of(link.rects.begin(), link.rects.end(), [&](const Rect& r) { return Contains(r, local); });
}

void UIText::OnPointerClick(const engine::ui::PointerData& data) {
  if (data) OnPointerClickAt(data->position);
}

void UIText::OnPointerClickAt(Vector2 screenPosition) {
  if (urlInfos_.empty()) return;
  Vector2 local;
  if (!ToLocal(screenPosition, local)) return;
  // The lock keeps the manager's memory alive through the loop. It is null before Start has found
  // a manager, and the cast then gives null too.
  auto owner = luaManager_.lock();
  auto* manager = dynamic_cast<LuaManager*>(owner.get());
  for (const UrlInfo& link : urlInfos_) {
    for (const Rect& r : link.rects) {
      if (!Contains(r, local)) continue;
      // Asked before each call, since the script called for an earlier rectangle may have
      // destroyed the manager.
      if (manager == nullptr || manager->destroyed()) return;
      try {
        manager->CallFunction("TextParse.OnClickUrl", link.urlText, static_cast<double>(screenPosition.x),
                              static_cast<double>(screenPosition.y));
      } catch (const std::exception& failure) {
        engine::Debug::LogError("UIText " + gameObject()->name() + ": TextParse.OnClickUrl failed: " + failure.what());
      }
    }
  }
}

bool UIText::IsRaycastLocationValid(Vector2 screenPoint) const {
  if (!raycastFilter) return true;
  // With the filter on, a label without links lets every touch through to what lies behind it.
  if (urlInfos_.empty()) return false;
  Vector2 local;
  if (!ToLocal(screenPoint, local)) return false;
  return std::any_of(urlInfos_.begin(), urlInfos_.end(), [&](const UrlInfo& link) { return HitsLink(local, link); });
}

}  // namespace qz
