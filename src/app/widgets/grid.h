#pragma once
// A grid of cells: columns as wide as their widest cell and rows as high as
// their highest, optionally with alternately shaded rows. Column widths are
// measured while drawing and used from the next frame on, as the toolkit's
// auto-fitting tables do; unlike those it has no limit on the number of
// columns (a project can hold any number of phases).
#include <string>
#include <vector>

#include "app/toolkit/toolkit.h"

namespace quarvel {

class Grid {
 public:
  // `id` keys the remembered column widths in the current window.
  Grid(const char* id, bool striped, ImVec2 spacing = ImVec2(12.0f, 4.0f));
  ~Grid();
  Grid(const Grid&) = delete;
  Grid& operator=(const Grid&) = delete;

  // Starts the next cell of the current row (the first call starts a row).
  // Cells are drawn in order; the cell's content goes in a group.
  void next_cell();
  // The width of the open cell's column as far as it is known (the last
  // frame's width, or what this frame measured so far if that is wider).
  float column_width() const;
  // Moves the cursor so that content `width` wide ends at the right edge of
  // the open cell's column; the cell then counts as that wide.
  void align_right(float width);
  // Ends the current row: its height is that of its highest cell.
  void end_row();

 private:
  void end_cell();

  ImGuiID id_;
  bool striped_;
  ImVec2 spacing_;
  ImVec2 origin_;
  float row_top_ = 0.0f;
  float row_bottom_ = 0.0f;
  float right_ = 0.0f;
  int row_ = 0;
  int column_ = -1;  // the open cell, -1 between rows
  float aligned_width_ = -1.0f;  // the open cell's content width when right-aligned
  std::vector<float> widths_;    // from the last frame
  std::vector<float> measured_;  // this frame
  std::vector<ImVec2> stripes_;  // top and bottom of each shaded row
  ImDrawListSplitter splitter_;
};

// A label at the right edge of the grid's open cell, vertically in line with
// the fields of its row.
void right_aligned_cell_label(Grid& grid, const std::string& text, Rgba colour,
                              FontFamily family = FontFamily::Proportional, float size = 14.0f);

}  // namespace quarvel
