/*
 * Checks the text side of the manual without drawing anything: cutting it into sections,
 * classifying lines, splitting table rows, sharing out column widths and finding pictures. The
 * first tests use small made-up input to fix the rules. The EmbeddedManual tests then run the
 * manual that the program carries through the same functions, so once the rules hold, a failure
 * there points at the manual's text or pictures.
 */
#include "app/pages/reference/manual_text.h"

#include <gtest/gtest.h>

#include <map>

#include "platform/image_decode.h"

namespace quarvel {
namespace {

// The input mixes line ends and near-headings on purpose. Only "## " with its space opens a
// section; what stands before the first one goes to "Introduction".
TEST(ManualSections, CutAtSectionHeadingsOnly) {
  const auto sections = manual_sections(
      "# Title\r\nFirst words\n\n## 1. One\nline a\n### Sub\n#### deeper\n##\n## 2. Two\n# \n#x\nlast");
  ASSERT_EQ(sections.size(), 3u);
  EXPECT_EQ(sections[0].title, "Introduction");
  // The "# Title" line is dropped along with its carriage return, while the blank line after the
  // first words is kept.
  EXPECT_EQ(sections[0].lines, (std::vector<std::string_view>{"First words", ""}));
  EXPECT_EQ(sections[1].title, "1. One");
  // "##" alone is no heading ("## " needs its space); "### " lines stay in the section.
  EXPECT_EQ(sections[1].lines, (std::vector<std::string_view>{"line a", "### Sub", "#### deeper", "##"}));
  EXPECT_EQ(sections[2].title, "2. Two");
  // The last line counts although no line break follows it, and "#x" stays because it has no space
  // after the mark.
  EXPECT_EQ(sections[2].lines, (std::vector<std::string_view>{"#x", "last"}));  // "# " is a title line
  // Part of a title is enough for a match.
  EXPECT_EQ(manual_section_containing(sections, "Two"), 2u);
  // No match gives 0, the introduction, so the result can be used as an index without a check.
  EXPECT_EQ(manual_section_containing(sections, "Quick tour"), 0u);
  EXPECT_EQ(manual_sections("").size(), 1u);
}

TEST(ManualLines, EachLineTakesTheFirstRuleThatMatches) {
  using K = ManualLineKind;
  // The expected values fix two rules. Space at the end is ignored before the marks are compared,
  // so "### " becomes "###", lacks its space and is plain text. Space at the start is kept and
  // prevents a match, so " | a |" is no table row and "  - indented" no bullet.
  const struct {
    const char* line;
    K kind;
    const char* text;
    // Filled for pictures alone. The caption ends at the first "](" and the target runs to the
    // closing bracket at the end of the line, so "![a](b](c) " gives "a" and "b](c".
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
  // Outer space and all outer bars go first, so "  ||a|b||  " has two cells, not four. An empty
  // cell between two others stays, or the cells after it would move one column to the left. "\|"
  // does not split and loses its backslash.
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

// The width is (area - 40) / columns, with 120 as the minimum: (500 - 40) / 2 = 230 and (940 - 40)
// / 3 = 300, but (200 - 40) / 2 = 80 is raised to 120.
TEST(ManualTables, ColumnWidthSharesTheAreaButNeverFallsBelow120) {
  EXPECT_FLOAT_EQ(manual_table_column_width(500.0f, 2), 230.0f);
  EXPECT_FLOAT_EQ(manual_table_column_width(200.0f, 2), 120.0f);
  EXPECT_FLOAT_EQ(manual_table_column_width(940.0f, 3), 300.0f);
  // No columns count as one, which avoids a division by zero and gives 500 - 40 = 460.
  EXPECT_FLOAT_EQ(manual_table_column_width(500.0f, 0), 460.0f);
}

TEST(ManualPictures, ATargetFindsThePictureItsNameEndsWith) {
  static const std::uint8_t bytes[] = {1};
  const ManualPicture pictures[] = {{"01-start.png", bytes}, {"1-start.png", bytes}, {"02-b.png", bytes}};
  // The target ends with the first name and with the second, "1-start.png", too; the earlier and
  // longer one has to be returned.
  EXPECT_EQ(find_manual_picture(pictures, "img/01-start.png"), &pictures[0]);
  EXPECT_EQ(find_manual_picture(pictures, "x1-start.png"), &pictures[1]);
  EXPECT_EQ(find_manual_picture(pictures, "02-b.png"), &pictures[2]);
  // The name has to stand at the very end, so anything after it prevents the match.
  EXPECT_EQ(find_manual_picture(pictures, "img/02-b.png?x"), nullptr);
  EXPECT_EQ(find_manual_picture(pictures, "img/99-none.png"), nullptr);
}

TEST(EmbeddedManual, HasTheNineteenSectionsInOrder) {
  // Tests of the page click and compare several of these titles word for word, so renaming or
  // renumbering a section means changing them there as well.
  const char* titles[] = {"Introduction",
                          "1. What Quarvel does",
                          "2. Installing and starting",
                          "3. The window at a glance",
                          "4. Quick tour with the demo session",
                          "5. Step 1: Analyses",
                          "6. Step 2: Images",
                          "7. Step 3: Phases",
                          "8. Step 4: Charge",
                          "9. Step 5: Mass balance",
                          "10. Layered and sandwich charges",
                          "11. Volatile-bearing and volatile-free samples",
                          "12. Saving and exporting",
                          "13. Run series",
                          "14. Command line",
                          "15. Reading the result",
                          "16. Troubleshooting",
                          "17. Methods and sources",
                          "18. Glossary"};
  const auto sections = manual_sections();
  // Fatal, because the loop reads titles by the section's index.
  ASSERT_EQ(sections.size(), std::size(titles));
  for (std::size_t i = 0; i < sections.size(); ++i) {
    EXPECT_EQ(sections[i].title, titles[i]);
    EXPECT_FALSE(sections[i].lines.empty()) << titles[i];
  }
  EXPECT_EQ(manual_section_containing(sections, "Quick tour"), 4u);
}

TEST(EmbeddedManual, CarriesTheTwentyFivePicturesInTheirOrder) {
  const char* names[] = {"01-start.png",          "02-analyses-imported.png",   "03-analyses-assigned.png",
                         "04-images.png",         "05-phases.png",              "06-charge.png",
                         "07-results.png",        "08-comparison.png",          "09-restoration-monte-carlo.png",
                         "10-cipw.png",           "11-sandwich-charge.png",     "12-sandwich-result.png",
                         "13-analyses-chart.png", "14-analyses-outliers.png",   "15-image-levels.png",
                         "16-fit-settings.png",   "17-residuals.png",           "18-heterogeneity.png",
                         "19-monte-carlo-charts.png", "20-unsaved-changes.png", "21-run-series.png",
                         "22-image-ruler.png",    "23-minor-oxide-row.png",     "24-import-preview.png",
                         "25-secondary-standards.png"};
  const auto pictures = manual_pictures();
  // Also keeps the loop inside names, which is indexed by the picture's position.
  ASSERT_EQ(pictures.size(), std::size(names));
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    EXPECT_EQ(pictures[i].name, names[i]);
    // Decodes the whole picture rather than trusting its name, so a damaged file is found here and
    // not when a reader opens the section.
    const auto image = decode_image_bytes(pictures[i].png);
    ASSERT_TRUE(image.ok()) << names[i];
    EXPECT_LE(image->width, 1280u) << names[i];
    EXPECT_LE(image->height, 760u) << names[i];
    // 310 KiB, that is 317,440 bytes, for each picture.
    EXPECT_LE(pictures[i].png.size(), 310u * 1024u) << names[i];
  }
}

// Works in both directions: the loop over the lines finds targets without a picture, and the
// counts find pictures that no line shows or that are shown twice.
TEST(EmbeddedManual, ShowsEveryCarriedPictureOnceAndNamesNoOther) {
  std::map<std::string_view, int> shown;
  for (const ManualSection& section : manual_sections()) {
    for (std::string_view text : section.lines) {
      const ManualLine line = classify_manual_line(text);
      if (line.kind != ManualLineKind::Picture) continue;
      const ManualPicture* picture = find_manual_picture(manual_pictures(), line.target);
      EXPECT_NE(picture, nullptr) << section.title << ": " << text;
      EXPECT_FALSE(line.text.empty()) << section.title << ": " << text;
      // The check above does not end the test, so a null pointer can arrive here; skipping it lets
      // the remaining lines be reported too.
      if (picture) ++shown[picture->name];
    }
  }
  // Looking up a name that was never counted inserts it with 0, so a picture that is not shown
  // fails as well.
  for (const ManualPicture& picture : manual_pictures()) EXPECT_EQ(shown[picture.name], 1) << picture.name;
}

// Each picture stands in the section that explains what it shows.
TEST(EmbeddedManual, ShowsEachPictureInItsSection) {
  const std::map<std::string_view, std::string_view> section_of = {
      {"01-start.png", "3. The window at a glance"},
      {"20-unsaved-changes.png", "3. The window at a glance"},
      {"02-analyses-imported.png", "5. Step 1: Analyses"},
      {"24-import-preview.png", "5. Step 1: Analyses"},
      {"14-analyses-outliers.png", "5. Step 1: Analyses"},
      {"13-analyses-chart.png", "5. Step 1: Analyses"},
      {"03-analyses-assigned.png", "5. Step 1: Analyses"},
      {"25-secondary-standards.png", "5. Step 1: Analyses"},
      {"04-images.png", "6. Step 2: Images"},
      {"15-image-levels.png", "6. Step 2: Images"},
      {"22-image-ruler.png", "6. Step 2: Images"},
      {"05-phases.png", "7. Step 3: Phases"},
      {"06-charge.png", "8. Step 4: Charge"},
      {"23-minor-oxide-row.png", "8. Step 4: Charge"},
      {"07-results.png", "9. Step 5: Mass balance"},
      {"08-comparison.png", "9. Step 5: Mass balance"},
      {"17-residuals.png", "9. Step 5: Mass balance"},
      {"16-fit-settings.png", "9. Step 5: Mass balance"},
      {"09-restoration-monte-carlo.png", "9. Step 5: Mass balance"},
      {"19-monte-carlo-charts.png", "9. Step 5: Mass balance"},
      {"18-heterogeneity.png", "9. Step 5: Mass balance"},
      {"10-cipw.png", "9. Step 5: Mass balance"},
      {"11-sandwich-charge.png", "10. Layered and sandwich charges"},
      {"12-sandwich-result.png", "10. Layered and sandwich charges"},
      {"21-run-series.png", "13. Run series"},
  };
  // With equal sizes, a new picture cannot be added without also naming its section in the map.
  ASSERT_EQ(section_of.size(), manual_pictures().size());
  for (const ManualSection& section : manual_sections()) {
    for (std::string_view text : section.lines) {
      const ManualLine line = classify_manual_line(text);
      if (line.kind != ManualLineKind::Picture) continue;
      const ManualPicture* picture = find_manual_picture(manual_pictures(), line.target);
      // A target without a picture is already reported by the test before this one.
      if (!picture) continue;
      const auto wanted = section_of.find(picture->name);
      ASSERT_NE(wanted, section_of.end()) << picture->name;
      EXPECT_EQ(section.title, wanted->second) << picture->name;
    }
  }
}

// The page draws only headings, paragraphs, bullets, notes, tables and
// pictures: any other Markdown would show its marks as text.
TEST(EmbeddedManual, UsesOnlyTheFormsThePageDraws) {
  for (const ManualSection& section : manual_sections()) {
    for (std::string_view text : section.lines) {
      const ManualLine line = classify_manual_line(text);
      // These three are forbidden in every line, including table rows and captions.
      EXPECT_EQ(text.find('`'), std::string_view::npos) << text;
      EXPECT_EQ(text.find("**"), std::string_view::npos) << text;
      EXPECT_EQ(text.find('\t'), std::string_view::npos) << text;
      // A picture line needs its own "](", and table rows are exempt from the remaining checks.
      if (line.kind == ManualLineKind::Picture || line.kind == ManualLineKind::Table) continue;
      EXPECT_EQ(text.find("]("), std::string_view::npos) << "a link: " << text;
      // Known forms were classified before this point, so what still looks like a heading or a
      // bullet below is a form the page would show as plain text.
      if (line.kind != ManualLineKind::Text) continue;
      EXPECT_FALSE(text.starts_with("#")) << "a heading the page does not know: " << text;
      EXPECT_FALSE(text.starts_with(" ")) << "an indented line: " << text;
      EXPECT_FALSE(text.starts_with("* ") || text.starts_with("+ ")) << "a bullet the page does not know: " << text;
      // Finds where leading digits end. "12. Open" gives 2 with ". Open" after it and is reported;
      // "2008 was" gives 4 with " was" after it and passes. A line without leading digits gives 0,
      // and one of digits alone gives npos.
      const std::size_t digits = text.find_first_not_of("0123456789");
      EXPECT_FALSE(digits > 0 && digits != std::string_view::npos && text.substr(digits).starts_with(". "))
          << "a numbered list: " << text;
    }
  }
}

}  // namespace
}  // namespace quarvel
