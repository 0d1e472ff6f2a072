/*
 * Lays out cells left to right and top to bottom, placing each column by the widths the previous
 * frame measured. The constructor loads those widths and splits the draw list, next_cell and
 * end_row position and measure the cells, and the destructor paints the stripes, stores the new
 * widths and hands the cursor back. A Grid must therefore live and die within one window and one
 * frame.
 */
#include "app/widgets/grid.h"

#include <algorithm>

#include "app/widgets/widgets.h"

namespace quarvel {
namespace {

// The grid's id seeds the hash, so column 0 of two grids in one window gets two different keys.
ImGuiID column_key(ImGuiID grid, int column) { return ImHashData(&column, sizeof column, grid); }

}  // namespace

Grid::Grid(const char* id, bool striped, ImVec2 spacing)
    : id_(ImGui::GetID(id)), striped_(striped), spacing_(spacing), origin_(ImGui::GetCursorScreenPos()) {
  row_top_ = origin_.y;
  ImGuiStorage* storage = ImGui::GetStateStorage();
  const int count = storage->GetInt(id_, 0);
  // On a grid's first frame the count is 0 and widths_ stays empty; columns are then placed by
  // what this frame has measured so far.
  for (int c = 0; c < count; ++c) widths_.push_back(storage->GetFloat(column_key(id_, c), 0.0f));
  ImGui::PushID(id);
  // Stripes go under the cells: the cells are drawn first, on the upper channel.
  splitter_.Split(ImGui::GetWindowDrawList(), 2);
  splitter_.SetCurrentChannel(ImGui::GetWindowDrawList(), 1);
}

float Grid::column_width() const {
  if (column_ < 0) return 0.0f;
  const float remembered = column_ < static_cast<int>(widths_.size()) ? widths_[column_] : 0.0f;
  return std::max(remembered, measured_[column_]);
}

void Grid::next_cell() {
  if (column_ >= 0) {
    end_cell();
  } else {
    row_bottom_ = row_top_;
  }
  ++column_;
  if (measured_.size() <= static_cast<std::size_t>(column_)) measured_.resize(column_ + 1, 0.0f);
  float x = origin_.x;
  // With columns 50 and 30 wide and a spacing of 12, the third cell starts 50 + 12 + 30 + 12 = 104
  // pixels from the origin.
  for (int c = 0; c < column_; ++c) {
    const float remembered = c < static_cast<int>(widths_.size()) ? widths_[c] : 0.0f;
    x += std::max(remembered, measured_[c]) + spacing_.x;
  }
  ImGui::SetCursorScreenPos(ImVec2(x, row_top_));
  // Row and column both enter the id stack, so equal labels in different cells stay distinct
  // widgets; end_cell pops both.
  ImGui::PushID(row_);
  ImGui::PushID(column_);
  ImGui::BeginGroup();
}

void Grid::align_right(float width) {
  const float room = column_width() - width;
  if (room > 0.0f) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + room);
  aligned_width_ = width;
}

void Grid::end_cell() {
  ImGui::EndGroup();
  ImGui::PopID();
  ImGui::PopID();
  // A right-aligned cell counts with its content alone, so that the column can
  // shrink again when its widest content goes.
  const float width = aligned_width_ >= 0.0f ? aligned_width_ : ImGui::GetItemRectSize().x;
  aligned_width_ = -1.0f;
  measured_[column_] = std::max(measured_[column_], width);
  row_bottom_ = std::max(row_bottom_, ImGui::GetItemRectMax().y);
}

void Grid::end_row() {
  if (column_ >= 0) end_cell();
  if (striped_ && row_ % 2 == 1) stripes_.emplace_back(row_top_, row_bottom_);
  row_top_ = row_bottom_ + spacing_.y;
  ++row_;
  column_ = -1;
}

Grid::~Grid() {
  if (column_ >= 0) end_row();
  float width = 0.0f;
  for (std::size_t c = 0; c < measured_.size(); ++c) width += measured_[c] + (c > 0 ? spacing_.x : 0.0f);
  ImDrawList* list = ImGui::GetWindowDrawList();
  splitter_.SetCurrentChannel(list, 0);
  const float pad_x = spacing_.x * 0.5f, pad_y = spacing_.y * 0.5f;
  for (const ImVec2& row : stripes_) {
    list->AddRectFilled(ImVec2(origin_.x - pad_x, row.x - pad_y), ImVec2(origin_.x + width + pad_x, row.y + pad_y),
                        ImGui::GetColorU32(ImGuiCol_TableRowBgAlt), 4.0f);
  }
  splitter_.Merge(list);
  ImGuiStorage* storage = ImGui::GetStateStorage();
  // Only this frame's measurements are stored, not the maximum with the old ones, which lets
  // columns shrink.
  storage->SetInt(id_, static_cast<int>(measured_.size()));
  for (std::size_t c = 0; c < measured_.size(); ++c)
    storage->SetFloat(column_key(id_, static_cast<int>(c)), measured_[c]);
  ImGui::PopID();
  // The whole grid becomes one item below which the page goes on.
  const float height = row_ > 0 ? row_top_ - spacing_.y - origin_.y : 0.0f;
  ImGui::SetCursorScreenPos(origin_);
  ImGui::Dummy(ImVec2(width, height));
}

void right_aligned_cell_label(Grid& grid, const std::string& text, Rgba colour, FontFamily family, float size) {
  float width = 0.0f;
  {
    FontScope face(family, size);
    width = ImGui::CalcTextSize(text.c_str(), text.c_str() + text.size()).x;
  }
  grid.align_right(width);
  ImGui::AlignTextToFramePadding();
  text_coloured(text, colour, family, size);
}

}  // namespace quarvel
