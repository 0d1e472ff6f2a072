#pragma once
// The user manual the program carries: its Markdown text cut into sections,
// the few line forms the Manual page understands, the manual's own table-row
// split and its pictures. Plain functions over texts, so tests can call them.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quarvel {

// The title of the part before the manual's first section heading.
inline constexpr std::string_view MANUAL_INTRODUCTION = "Introduction";

// The whole manual (UTF-8, lines separated by line feeds).
std::string_view manual_text();

struct ManualPicture {
  std::string_view name;
  std::span<const std::uint8_t> png;
};
// The manual's 25 screenshots, in their fixed order.
std::span<const ManualPicture> manual_pictures();

struct ManualSection {
  std::string title;
  std::vector<std::string_view> lines;  // views into the text, without the heading line
};

// Cuts a manual text into sections: "Introduction" first, a new section at
// every "## " line; the "# " title line is dropped.
std::vector<ManualSection> manual_sections(std::string_view text);
// The sections of the embedded manual.
std::vector<ManualSection> manual_sections();

// The index of the first section whose title contains `part`, 0 when none does.
std::size_t manual_section_containing(const std::vector<ManualSection>& sections, std::string_view part);

enum class ManualLineKind { Empty, Table, Subheading, Bullet, Note, Picture, Text };

struct ManualLine {
  ManualLineKind kind = ManualLineKind::Text;
  std::string_view text;    // what is drawn: the rest of the line after its marker
  std::string_view target;  // pictures: the address between "](" and the final ")"
};

// How one line of a section is drawn. Trailing white space is stripped first;
// a table line is recognised by its very first character.
ManualLine classify_manual_line(std::string_view line);

namespace manual {
// The cells of one table line of the manual: outer bars dropped, "\|" kept as
// a bar inside its cell, each cell stripped of white space. (The analysis
// table reader splits its own rows by other rules.)
std::vector<std::string> split_table_row(std::string_view line);
}  // namespace manual

// The widest a table column may be in an area `available` wide with `columns`
// columns: the area less 40 shared out, but never below 120.
float manual_table_column_width(float available, std::size_t columns);

// The first picture, in table order, whose name `target` ends with
// ("img/01-start.png" finds "01-start.png"); none when there is no such picture.
const ManualPicture* find_manual_picture(std::span<const ManualPicture> pictures, std::string_view target);

}  // namespace quarvel
