#pragma once

#include <memory>

#include "engine/Sprite.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/LayoutInterfaces.h"

namespace engine::ui {

// Draws a sprite (or a plain rectangle of its colour without one):
//   Simple  the whole sprite stretched over the rectangle (preserveAspect
//           keeps its proportions, centred on the pivot);
//   Sliced  nine-slice: the sprite's border stays at its size, the edges
//           stretch along and the centre both ways (fillCenter);
//   Tiled   the sprite's centre repeated at its own size from the bottom
//           left, the last tiles cut; a border is kept as in Sliced;
//   Filled  part of the sprite by fillAmount: Horizontal and Vertical from
//           an edge, Radial90 about a corner, Radial180 about an edge's
//           middle, Radial360 about the centre. fillOrigin picks the edge or
//           corner (the Origin* enumerations); fillClockwise the turning
//           sense as seen on the screen.
// Sizes in canvas units are sprite pixels divided by (the sprite's
// pixelsPerUnit / the canvas's referencePixelsPerUnit × pixelsPerUnitMultiplier).
class Image : public Graphic, public ILayoutElement {
 public:
  enum class Type { Simple = 0, Sliced = 1, Tiled = 2, Filled = 3 };
  enum class FillMethod { Horizontal = 0, Vertical = 1, Radial90 = 2, Radial180 = 3, Radial360 = 4 };
  enum class OriginHorizontal { Left = 0, Right = 1 };
  enum class OriginVertical { Bottom = 0, Top = 1 };
  enum class Origin90 { BottomLeft = 0, TopLeft = 1, TopRight = 2, BottomRight = 3 };
  enum class Origin180 { Bottom = 0, Left = 1, Top = 2, Right = 3 };
  enum class Origin360 { Bottom = 0, Right = 1, Top = 2, Left = 3 };

  const std::shared_ptr<Sprite>& sprite() const { return sprite_; }
  void set_sprite(std::shared_ptr<Sprite> sprite);
  Type type() const { return type_; }
  void set_type(Type type) { Change(type_, type); }
  FillMethod fillMethod() const { return fillMethod_; }
  void set_fillMethod(FillMethod method) { Change(fillMethod_, method); }
  float fillAmount() const { return fillAmount_; }
  void set_fillAmount(float amount);
  bool fillClockwise() const { return fillClockwise_; }
  void set_fillClockwise(bool clockwise) { Change(fillClockwise_, clockwise); }
  int fillOrigin() const { return fillOrigin_; }
  void set_fillOrigin(int origin) { Change(fillOrigin_, origin & 3); }
  bool fillCenter() const { return fillCenter_; }
  void set_fillCenter(bool fill) { Change(fillCenter_, fill); }
  bool preserveAspect() const { return preserveAspect_; }
  void set_preserveAspect(bool preserve) { Change(preserveAspect_, preserve); }
  float pixelsPerUnitMultiplier() const { return pixelsPerUnitMultiplier_; }
  void set_pixelsPerUnitMultiplier(float multiplier);
  // Sprite pixels per canvas unit.
  float pixelsPerUnit() const;

  std::shared_ptr<Texture2D> mainTexture() const override;
  // Sizes the rectangle to the sprite's size in canvas units (anchors
  // collapsed to anchorMin).
  void SetNativeSize();

  float minWidth() const override;
  float preferredWidth() const override;
  float flexibleWidth() const override { return -1; }
  float minHeight() const override;
  float preferredHeight() const override;
  float flexibleHeight() const override { return -1; }

 protected:
  void OnPopulateMesh(VertexHelper& vh, const Rect& rect) override;

 private:
  template <class T>
  void Change(T& field, T value) {
    if (field == value) return;
    field = value;
    SetVerticesDirty();
  }
  Rect DrawingRect(const Rect& rect) const;
  Rect OuterUV() const;
  Vector4 BorderInUnits() const;
  void PopulateSimple(VertexHelper& vh, const Rect& rect) const;
  void PopulateSliced(VertexHelper& vh, const Rect& rect) const;
  void PopulateTiled(VertexHelper& vh, const Rect& rect) const;
  void PopulateFilled(VertexHelper& vh, const Rect& rect) const;

  std::shared_ptr<Sprite> sprite_;
  Type type_ = Type::Simple;
  FillMethod fillMethod_ = FillMethod::Radial360;
  float fillAmount_ = 1;
  bool fillClockwise_ = true;
  int fillOrigin_ = 0;
  bool fillCenter_ = true;
  bool preserveAspect_ = false;
  float pixelsPerUnitMultiplier_ = 1;
};

}  // namespace engine::ui
