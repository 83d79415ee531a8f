#pragma once

#include "engine/ui/LayoutGroup.h"

namespace engine::ui {

// Children in a grid of equal cells, filled from startCorner along
// startAxis; the number of columns or rows is fixed by constraint or follows
// from the room available.
class GridLayoutGroup : public LayoutGroup {
 public:
  enum class Corner { UpperLeft = 0, UpperRight = 1, LowerLeft = 2, LowerRight = 3 };
  enum class Axis { Horizontal = 0, Vertical = 1 };
  enum class Constraint { Flexible = 0, FixedColumnCount = 1, FixedRowCount = 2 };

  Vector2 cellSize{100, 100};
  Vector2 spacing{0, 0};
  Corner startCorner = Corner::UpperLeft;
  Axis startAxis = Axis::Horizontal;
  Constraint constraint = Constraint::Flexible;
  int constraintCount = 2;

  void CalculateLayoutInputHorizontal() override;
  void CalculateLayoutInputVertical() override;
  void SetLayoutHorizontal() override { SetCellsAlongAxis(0); }
  void SetLayoutVertical() override { SetCellsAlongAxis(1); }

 protected:
  std::uint64_t SettingsHash() const override;

 private:
  void SetCellsAlongAxis(int axis);
  int count() const { return static_cast<int>(rectChildren().size()); }
};

}  // namespace engine::ui
