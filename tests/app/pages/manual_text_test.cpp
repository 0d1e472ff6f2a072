/*
 * Checks the functions that turn the manual's text into something a page can draw: cutting it into
 * sections, classifying single lines, splitting table rows, sizing table columns and matching
 * picture targets. Each function is called directly on literal input, so no window is needed. The
 * tests share no state and can run in any order. Where cases sit in a table, the input line is
 * added to the failure message to tell which one broke.
 */
#include "app/pages/manual_text.h"

#include <gtest/gtest.h>

namespace quarvel {
namespace {

TEST(ManualSections, CutAtSectionHeadingsOnly) {
  // The first line ends in CRLF and the rest in LF, so both endings are met. The "# Title" line is
  // dropped, and what stands before the first "## " goes into a section called "Introduction".
  const auto sections = manual_sections(
      "# Title\r\nFirst words\n\n## 1. One\nline a\n### Sub\n#### deeper\n##\n## 2. Two\n# \n#x\nlast");
  ASSERT_EQ(sections.size(), 3u);
  EXPECT_EQ(sections[0].title, "Introduction");
  EXPECT_EQ(sections[0].lines, (std::vector<std::string_view>{"First words", ""}));
  EXPECT_EQ(sections[1].title, "1. One");
  // "##" alone is no heading ("## " needs its space); "### " lines stay in the section.
  EXPECT_EQ(sections[1].lines, (std::vector<std::string_view>{"line a", "### Sub", "#### deeper", "##"}));
  EXPECT_EQ(sections[2].title, "2. Two");
  EXPECT_EQ(sections[2].lines, (std::vector<std::string_view>{"#x", "last"}));  // "# " is a title line
  EXPECT_EQ(manual_section_containing(sections, "Two"), 2u);
  // A title found in no section gives index 0, the same as a match in the first section. Even
  // empty text yields one section, so index 0 exists.
  EXPECT_EQ(manual_section_containing(sections, "Quick tour"), 0u);
  EXPECT_EQ(manual_sections("").size(), 1u);
}

TEST(ManualLines, EachLineTakesTheFirstRuleThatMatches) {
  using K = ManualLineKind;
  // Trailing blanks go before the prefixes are tested: "### " becomes "###", which lacks the space
  // a subheading needs, and stays text. Leading blanks count, so an indented bullet or table row
  // is text too. A picture is split at its first "](", which makes the target of "![a](b](c) "
  // equal to "b](c".
  const struct {
    const char* line;
    K kind;
    const char* text;
    const char* target;
  } cases[] = {
      {"", K::Empty, "", ""},
      {" \t\u00a0", K::Empty, "", ""},
      {"| a | b |", K::Table, "| a | b |", ""},
      {" | a |", K::Text, " | a |", ""},  // a table starts at the first character
      {"### Sub heading  ", K::Subheading, "Sub heading", ""},
      {"### ", K::Text, "###", ""},
      {"#### Deeper", K::Text, "#### Deeper", ""},
      {"- item", K::Bullet, "item", ""},
      {"  - indented", K::Text, "  - indented", ""},
      {"-item", K::Text, "-item", ""},
      {"> a note\u3000", K::Note, "a note", ""},
      {"![The start](img/01-start.png)", K::Picture, "The start", "img/01-start.png"},
      {"![a](b](c) ", K::Picture, "a", "b](c"},
      {"![no target]", K::Text, "![no target]", ""},
      {"![a] (b)", K::Text, "![a] (b)", ""},
      {"1. numbered", K::Text, "1. numbered", ""},
      {"**bold** and `code`", K::Text, "**bold** and `code`", ""},
  };
  for (const auto& c : cases) {
    const ManualLine line = classify_manual_line(c.line);
    EXPECT_EQ(line.kind, c.kind) << c.line;
    EXPECT_EQ(line.text, c.text) << c.line;
    EXPECT_EQ(line.target, c.target) << c.line;
  }
}

TEST(ManualTables, RowsSplitIntoTrimmedCells) {
  // Outer pipes are stripped however many there are, while an empty cell between two pipes is
  // kept. A backslash before a pipe makes it part of the cell, and a lone "|" still gives one
  // empty cell.
  const struct {
    const char* line;
    std::vector<std::string> cells;
  } cases[] = {
      {"| a | b |", {"a", "b"}},
      {"  ||a|b||  ", {"a", "b"}},
      {"| key | Ctrl+\\| or \\|x\\| |", {"key", "Ctrl+| or |x|"}},
      {"|---|---|", {"---", "---"}},
      {"| a | | c |", {"a", "", "c"}},
      {"|", {""}},
      {"| only |", {"only"}},
  };
  for (const auto& c : cases) EXPECT_EQ(manual::split_table_row(c.line), c.cells) << c.line;
}

TEST(ManualTables, ColumnWidthSharesTheAreaButNeverFallsBelow120) {
  // The area loses 40 before it is shared: (500 - 40) / 2 = 230. For 200 the share would be 80, so
  // the minimum of 120 applies. Zero columns count as one, which avoids a division by zero.
  EXPECT_FLOAT_EQ(manual_table_column_width(500.0f, 2), 230.0f);
  EXPECT_FLOAT_EQ(manual_table_column_width(200.0f, 2), 120.0f);
  EXPECT_FLOAT_EQ(manual_table_column_width(940.0f, 3), 300.0f);
  EXPECT_FLOAT_EQ(manual_table_column_width(500.0f, 0), 460.0f);
}

TEST(ManualPictures, ATargetFindsThePictureItsNameEndsWith) {
  static const std::uint8_t bytes[] = {1};
  // The order matters: "img/01-start.png" ends with both of the first two names, and the earlier
  // entry wins. "x1-start.png" ends with the second name alone.
  const ManualPicture pictures[] = {{"01-start.png", bytes}, {"1-start.png", bytes}, {"02-b.png", bytes}};
  EXPECT_EQ(find_manual_picture(pictures, "img/01-start.png"), &pictures[0]);
  EXPECT_EQ(find_manual_picture(pictures, "x1-start.png"), &pictures[1]);
  EXPECT_EQ(find_manual_picture(pictures, "02-b.png"), &pictures[2]);
  EXPECT_EQ(find_manual_picture(pictures, "img/02-b.png?x"), nullptr);
  EXPECT_EQ(find_manual_picture(pictures, "img/99-none.png"), nullptr);
}

}  // namespace
}  // namespace quarvel
