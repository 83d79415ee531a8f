#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/Math.h"
#include "engine/ui/EventHandlers.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Text.h"

namespace qz {

class UIGifImage;

// A label that understands two tags of its own: pictures from the UI atlases
//   <quad a=ATLAS s=SPRITE size=W h=H c=FRAMES o=OFFSET />
// (the engine's layout reserves a square of size W for it; the picture is
// placed on that square, lowered by OFFSET, and animated when FRAMES > 1), and
// links
//   <url=VALUE>SHOWN</url>
// (SHOWN is underlined; a tap on it calls the scripts' "TextParse.OnClickUrl"
// with VALUE and the pointer's screen position; VALUE is passed on as it is).
// Vertex indices count four per character (code point) of the text given to
// the engine, which is what its layout emits, shaping clusters included.
class UIText : public engine::ui::Text,
               public engine::ui::IPointerClickHandler,
               public engine::ui::ICanvasRaycastFilter {
 public:
  // A link: its vertex range and, after each mesh build, one rectangle per
  // line it occupies (the text's local coordinates).
  struct UrlInfo {
    int index = 0;
    int startIndex = 0;
    int endIndex = 0;
    std::string urlText;
    std::string showText;
    std::vector<engine::Rect> rects;
  };
  // A picture: its placeholder's first vertex, the tag's attributes, and the
  // placeholder's corners from the last mesh build.
  struct ImageInfo {
    int vertexIndex = 0;
    std::string atlasName;
    std::string spriteName;
    float width = 0;
    float height = 0;
    int count = 0;
    float offSetY = 0;
    engine::Vector3 leftTopVertex;
    engine::Vector3 rightBottomVertex;
  };

  // When true only links take touches.
  bool raycastFilter = false;

  // The text with link tags replaced by their shown texts (picture tags stay).
  const std::string& text() const { return m_text_; }
  // Parses the mark-up; throws std::invalid_argument naming the value when a
  // picture tag holds an attribute that is not a plain number.
  void set_text(std::string value) override;

  const std::vector<UrlInfo>& urlInfos() const { return urlInfos_; }
  const std::vector<ImageInfo>& imageInfos() const { return imageInfos_; }
  const std::vector<UIGifImage*>& imagePool() const { return imagePool_; }
  bool isDirty() const { return isDirty_; }

  // A tap: "TextParse.OnClickUrl" for every link rectangle holding the point.
  void OnPointerClick(const engine::ui::PointerData& data) override;
  void OnPointerClickAt(engine::Vector2 screenPosition);
  bool IsRaycastLocationValid(engine::Vector2 screenPoint) const override;

  void Awake() override;
  void Start() override;
  void Update() override;

 protected:
  void OnPopulateMesh(engine::ui::VertexHelper& vh, const engine::Rect& rect) override;

 private:
  void ExtractLinks();
  void ExtractImages();
  void BuildLinkAreas(engine::ui::VertexHelper& vh);
  void CollapsePlaceholders(engine::ui::VertexHelper& vh);
  engine::Vector2 AsteriskCentre() const;
  void RequestAsterisk() const;
  void PlaceImages();
  void RefreshPool();
  bool ToLocal(engine::Vector2 screenPoint, engine::Vector2& local) const;
  bool HitsLink(engine::Vector2 local, const UrlInfo& link) const;

  std::string m_text_;
  bool isDirty_ = false;
  std::vector<UIGifImage*> imagePool_;
  std::vector<UrlInfo> urlInfos_;
  std::vector<ImageInfo> imageInfos_;
  // The leading pictures that got vertices at the last mesh build (the
  // layout cuts whole lines at the end); the others stay hidden.
  std::size_t placedImages_ = 0;
  std::weak_ptr<engine::Object> luaManager_;
};

}  // namespace qz
