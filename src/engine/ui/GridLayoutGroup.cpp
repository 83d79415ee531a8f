/*
 * Sizes and places children in a grid of equal cells. The input passes turn the child count and
 * the constraint into a number of columns and rows and report the room these need; the set passes
 * then write the children's rectangles. Order matters: a flexible grid derives its rows from the
 * width it already has, so the horizontal pass must be finished before the vertical input is
 * calculated. Child positions are written only in the vertical set pass, which reads both sides of
 * the rectangle.
 */
#include "engine/ui/GridLayoutGroup.h"

#include <algorithm>
#include <cmath>

namespace engine::ui {
namespace {

// Rounds up: 7 children in rows of 3 give (7 + 2) / 3 = 3 rows. A divisor of zero or less returns
// a itself.
int CeilDiv(int a, int b) { return b <= 0 ? a : (a + b - 1) / b; }

// How many cells of this pitch fit in the room (at least one).
int CellsThatFit(float room, float cell, float spacing) {
  // A row of n cells has only n - 1 gaps, so one spacing is added to the room before dividing:
  // room 320 with cells of 100 and spacing 10 gives 330 / 110 = 3. The extra 0.001 keeps rounding
  // error from losing a cell that fits exactly.
  float pitch = cell + spacing;
  // Written as a negation so that a NaN pitch also ends here.
  if (!(pitch > 0)) return 1;
  float fit = std::floor((room + spacing + 0.001f) / pitch);
  // The upper bound keeps the cast within int; a huge or infinite quotient falls back to one cell.
  return fit >= 1 && fit < 1e6f ? static_cast<int>(fit) : 1;
}

}  // namespace

// Mixes the base's settings with each setting this class declares; a new setting that affects the
// layout belongs here too.
std::uint64_t GridLayoutGroup::SettingsHash() const {
  LayoutHash hash;
  hash.Add(LayoutGroup::SettingsHash()).Add(cellSize).Add(spacing).Add(startCorner).Add(startAxis);
  hash.Add(constraint).Add(constraintCount);
  return hash.value();
}

void GridLayoutGroup::CalculateLayoutInputHorizontal() {
  LayoutGroup::CalculateLayoutInputHorizontal();
  int fixed = std::max(1, constraintCount);
  int minColumns = 1, preferredColumns = 1;
  if (constraint == Constraint::FixedColumnCount) {
    minColumns = preferredColumns = fixed;
  } else if (constraint == Constraint::FixedRowCount) {
    minColumns = preferredColumns = CeilDiv(count(), fixed);
  } else {
    // With no constraint the preferred shape is close to a square: 10 children ask for ceil(3.16)
    // = 4 columns, while the minimum stays at one.
    preferredColumns = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(count()))));
  }
  float pad = static_cast<float>(padding.horizontal());
  SetLayoutInputForAxis(pad + (cellSize.x + spacing.x) * minColumns - spacing.x,
                        pad + (cellSize.x + spacing.x) * preferredColumns - spacing.x, -1, 0);
}

void GridLayoutGroup::CalculateLayoutInputVertical() {
  int fixed = std::max(1, constraintCount);
  int rows;
  if (constraint == Constraint::FixedColumnCount) {
    rows = CeilDiv(count(), fixed);
  } else if (constraint == Constraint::FixedRowCount) {
    rows = fixed;
  } else {
    float width = RectSize(0);
    int columns = CellsThatFit(width - static_cast<float>(padding.horizontal()), cellSize.x, spacing.x);
    rows = CeilDiv(count(), columns);
  }
  float height = static_cast<float>(padding.vertical()) + (cellSize.y + spacing.y) * rows - spacing.y;
  SetLayoutInputForAxis(height, height, -1, 1);
}

void GridLayoutGroup::SetCellsAlongAxis(int axis) {
  if (axis == 0) {
    // Sizes first; positions need both axes and are set with the vertical pass.
    for (RectTransform* child : rectChildren()) SetChildAlongAxis(*child, 0, 0, cellSize.x);
    return;
  }
  int n = count();
  // Besides saving work, this keeps the clamps below valid, since their upper bounds would be 0
  // with a lower bound of 1.
  if (n == 0) return;
  float width = RectSize(0), height = RectSize(1);
  int fixed = std::max(1, constraintCount);
  int cellsX, cellsY;
  if (constraint == Constraint::FixedColumnCount) {
    cellsX = fixed;
    cellsY = CeilDiv(n, cellsX);
  } else if (constraint == Constraint::FixedRowCount) {
    cellsY = fixed;
    cellsX = CeilDiv(n, cellsY);
  } else {
    cellsX = CellsThatFit(width - static_cast<float>(padding.horizontal()), cellSize.x, spacing.x);
    cellsY = CellsThatFit(height - static_cast<float>(padding.vertical()), cellSize.y, spacing.y);
  }
  // The corner's low bit means right and its high bit means lower, so LowerRight (3) gives 1 and
  // 1.
  int cornerX = static_cast<int>(startCorner) % 2;
  int cornerY = static_cast<int>(startCorner) / 2;
  int perMainAxis, actualX, actualY;
  if (startAxis == Axis::Horizontal) {
    perMainAxis = cellsX;
    // Only the cells in use count for alignment: 5 children with room for 8 columns take 5, not 8.
    actualX = std::clamp(cellsX, 1, n);
    actualY = std::clamp(cellsY, 1, CeilDiv(n, perMainAxis));
  } else {
    perMainAxis = cellsY;
    actualY = std::clamp(cellsY, 1, n);
    actualX = std::clamp(cellsX, 1, CeilDiv(n, perMainAxis));
  }
  Vector2 required{actualX * cellSize.x + (actualX - 1) * spacing.x, actualY * cellSize.y + (actualY - 1) * spacing.y};
  Vector2 start{GetStartOffset(0, required.x), GetStartOffset(1, required.y)};
  for (int i = 0; i < n; ++i) {
    // Cells fill along the main axis first: with 3 per row, child 3 lands at x 0, y 1. Starting
    // from a right corner mirrors that x to 2.
    int x = startAxis == Axis::Horizontal ? i % perMainAxis : i / perMainAxis;
    int y = startAxis == Axis::Horizontal ? i / perMainAxis : i % perMainAxis;
    if (cornerX == 1) x = actualX - 1 - x;
    if (cornerY == 1) y = actualY - 1 - y;
    RectTransform& child = *rectChildren()[static_cast<std::size_t>(i)];
    SetChildAlongAxis(child, 0, start.x + (cellSize.x + spacing.x) * x, cellSize.x);
    SetChildAlongAxis(child, 1, start.y + (cellSize.y + spacing.y) * y, cellSize.y);
  }
}

}  // namespace engine::ui
