/*
 * Cuts the embedded Markdown into pieces a page can draw, without keeping any state. The text is
 * split into sections of raw lines, each line is then classified on its own, and table lines and
 * picture targets go on to split_table_row and find_manual_picture. The lines of a section and the
 * parts of a classified line are views, so the text they came from must outlive them, while titles
 * and table cells are copies.
 */
#include "app/pages/reference/manual_text.h"

#include <algorithm>

#include "core/text.h"
#include "embedded/manual_md.h"

namespace quarvel {

std::string_view manual_text() { return {reinterpret_cast<const char*>(manual_md), manual_md_size}; }

std::vector<ManualSection> manual_sections(std::string_view text) {
  std::vector<ManualSection> sections;
  sections.push_back(ManualSection{std::string(MANUAL_INTRODUCTION), {}});
  for (std::string_view line : split_lines(text)) {
    // A "### " line does not match, as its third character is not a space, so subheadings stay
    // among the section's lines.
    if (line.starts_with("## ")) {
      sections.push_back(ManualSection{std::string(line.substr(3)), {}});
    } else if (line.starts_with("# ")) {
      continue;  // the manual's own title
    } else {
      // back() exists even before the first heading, because the introduction was pushed up front.
      sections.back().lines.push_back(line);
    }
  }
  return sections;
}

std::vector<ManualSection> manual_sections() { return manual_sections(manual_text()); }

std::size_t manual_section_containing(const std::vector<ManualSection>& sections, std::string_view part) {
  for (std::size_t i = 0; i < sections.size(); ++i)
    if (sections[i].title.find(part) != std::string::npos) return i;
  return 0;
}

ManualLine classify_manual_line(std::string_view line) {
  if (line.starts_with("|")) return {ManualLineKind::Table, line, {}};
  const std::string_view stripped = trim_end(line);
  if (stripped.empty()) return {ManualLineKind::Empty, {}, {}};
  // A bare "### " has lost its space to the trimming and ends up as Text.
  if (stripped.size() > 3 && stripped.starts_with("### ")) return {ManualLineKind::Subheading, stripped.substr(4), {}};
  if (stripped.starts_with("- ")) return {ManualLineKind::Bullet, stripped.substr(2), {}};
  if (stripped.starts_with("> ")) return {ManualLineKind::Note, stripped.substr(2), {}};
  if (stripped.starts_with("![") && stripped.ends_with(")")) {
    // "![Start](img/01-start.png)" has 26 characters and its "](" at 7: the text is the 5
    // characters from 2, the target the 16 from 9.
    const std::size_t middle = stripped.find("](", 2);
    // The target runs up to the final ")", which must lie after the "](".
    if (middle != std::string_view::npos && middle + 2 <= stripped.size() - 1) {
      return {ManualLineKind::Picture, stripped.substr(2, middle - 2),
              stripped.substr(middle + 2, stripped.size() - 1 - (middle + 2))};
    }
  }
  return {ManualLineKind::Text, stripped, {}};
}

std::vector<std::string> manual::split_table_row(std::string_view line) {
  // A character no manual text holds stands for an escaped bar while the row is split.
  constexpr char PLACEHOLDER = '\x01';
  std::string_view row = trim(line);
  while (row.starts_with('|')) row.remove_prefix(1);
  while (row.ends_with('|')) row.remove_suffix(1);
  std::string text;
  for (std::size_t i = 0; i < row.size(); ++i) {
    if (row[i] == '\\' && i + 1 < row.size() && row[i + 1] == '|') {
      text += PLACEHOLDER;
      ++i;
    } else {
      text += row[i];
    }
  }
  std::vector<std::string> cells;
  std::size_t start = 0;
  // Runs at least once, so an empty row gives one empty cell. The row " a | b\|c " gives "a" and
  // "b|c".
  for (;;) {
    const std::size_t bar = text.find('|', start);
    std::string cell(trim(std::string_view(text).substr(start, bar == std::string::npos ? bar : bar - start)));
    std::replace(cell.begin(), cell.end(), PLACEHOLDER, '|');
    cells.push_back(std::move(cell));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  return cells;
}

// A width of 640 gives 200 each for 3 columns; for 6 the share of 100 is raised to 120. Zero
// columns count as one.
float manual_table_column_width(float available, std::size_t columns) {
  const float n = static_cast<float>(std::max<std::size_t>(columns, 1));
  return std::max((available - 40.0f) / n, 120.0f);
}

const ManualPicture* find_manual_picture(std::span<const ManualPicture> pictures, std::string_view target) {
  for (const ManualPicture& picture : pictures)
    if (target.ends_with(picture.name)) return &picture;
  return nullptr;
}

}  // namespace quarvel
