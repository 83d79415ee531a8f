#pragma once

namespace engine::ui {

// A component that reports the sizes its object would like to have. Layout
// calls CalculateLayoutInput* first (children before parents) and then reads
// the sizes; a negative size means "no opinion".
struct ILayoutElement {
  virtual ~ILayoutElement() = default;
  virtual void CalculateLayoutInputHorizontal() {}
  virtual void CalculateLayoutInputVertical() {}
  virtual float minWidth() const { return -1; }
  virtual float preferredWidth() const { return -1; }
  virtual float flexibleWidth() const { return -1; }
  virtual float minHeight() const { return -1; }
  virtual float preferredHeight() const { return -1; }
  virtual float flexibleHeight() const { return -1; }
  // The element with the highest priority on an object wins.
  virtual int layoutPriority() const { return 0; }
};

// A component that sets rectangles: its children's (layout groups) or its
// own (self controllers, such as the content-size fitter). Called parents
// before children, the horizontal axis first.
struct ILayoutController {
  virtual ~ILayoutController() = default;
  virtual void SetLayoutHorizontal() = 0;
  virtual void SetLayoutVertical() = 0;
};
struct ILayoutGroup : ILayoutController {};
struct ILayoutSelfController : ILayoutController {};

// An object whose layout element says to leave it out of its parent's layout.
struct ILayoutIgnorer {
  virtual ~ILayoutIgnorer() = default;
  virtual bool ignoreLayout() const = 0;
};

// Layout components whose settings are plain fields: the layout pass asks
// them each frame whether anything changed since it last ran.
struct ILayoutWatch {
  virtual ~ILayoutWatch() = default;
  virtual bool LayoutChanged() const = 0;
  virtual void LayoutDone() = 0;
};

// Where children go inside a rectangle, and where text sits in its box.
enum class TextAnchor {
  UpperLeft = 0, UpperCenter = 1, UpperRight = 2,
  MiddleLeft = 3, MiddleCenter = 4, MiddleRight = 5,
  LowerLeft = 6, LowerCenter = 7, LowerRight = 8,
};

struct RectOffset {
  int left = 0, right = 0, top = 0, bottom = 0;
  int horizontal() const { return left + right; }
  int vertical() const { return top + bottom; }
  friend bool operator==(const RectOffset&, const RectOffset&) = default;
};

}  // namespace engine::ui
