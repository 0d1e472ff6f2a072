/*
 * Pins the exact text that table_to_markdown and table_to_latex make from the same TextTable. The
 * first row is the header and alone fixes the column layout; the rows after it are written with
 * whatever cells they have. Each writer escapes only what its own format would misread.
 */
#include "exports/text_table.h"

#include <gtest/gtest.h>

namespace quarvel {
namespace {

// The bytes C2 B1 are the UTF-8 plus-minus sign, which Markdown passes on and LaTeX gets as a math
// command.
const TextTable PHASE_TABLE = {{"Phase", "SiO2"}, {"Olivine (n = 12)", "40.12 \xC2\xB1 0.31"}};

TEST(TextTable, MarkdownHasHeaderSeparatorAndRows) {
  EXPECT_EQ(table_to_markdown(PHASE_TABLE),
            "| Phase | SiO2 |\n| --- | --- |\n| Olivine (n = 12) | 40.12 \xC2\xB1 0.31 |\n");
}

TEST(TextTable, LatexHasRulesAndPlusMinusInMathMode) {
  EXPECT_EQ(table_to_latex(PHASE_TABLE),
            "\\begin{tabular}{lc}\n\\toprule\nPhase & SiO2 \\\\\n\\midrule\n"
            "Olivine (n = 12) & 40.12 $\\pm$ 0.31 \\\\\n\\bottomrule\n\\end{tabular}\n");
}

TEST(TextTable, EscapingIsPerFormat) {
  // A bar would end a Markdown cell, so it becomes a slash there; LaTeX keeps it.
  const TextTable bar = {{"Fe3+/total Fe | ratio"}};
  EXPECT_EQ(table_to_markdown(bar), "| Fe3+/total Fe / ratio |\n| --- |\n");
  EXPECT_EQ(table_to_latex(bar),
            "\\begin{tabular}{l}\n\\toprule\nFe3+/total Fe | ratio \\\\\n\\midrule\n\\bottomrule\n\\end{tabular}\n");

  // LaTeX escapes the percent sign, underscore, ampersand and hash, but leaves dollar, caret,
  // braces, tilde and backslash as they are, so math typed in a cell passes through.
  const TextTable special = {{"Mode (wt.%; 68 % interval)", "H2O_melt", "A&B #1", "$x^{2}~\\y"}};
  const std::string latex = table_to_latex(special);
  EXPECT_NE(latex.find("Mode (wt.\\%; 68 \\% interval) & H2O\\_melt & A\\&B \\#1 & $x^{2}~\\y \\\\\n"),
            std::string::npos)
      << latex;
  // Markdown leaves everything but the bar alone.
  EXPECT_EQ(table_to_markdown(special), "| Mode (wt.%; 68 % interval) | H2O_melt | A&B #1 | $x^{2}~\\y |\n| --- | --- | --- | --- |\n");
}

TEST(TextTable, EmptyAndHeaderOnlyTables) {
  // With no rows Markdown gives nothing, while LaTeX still writes a complete environment with one
  // column and no middle rule.
  EXPECT_EQ(table_to_markdown({}), "");
  EXPECT_EQ(table_to_latex({}), "\\begin{tabular}{l}\n\\toprule\n\\bottomrule\n\\end{tabular}\n");
  const TextTable header_only = {{"A", "B", "C"}};
  EXPECT_EQ(table_to_markdown(header_only), "| A | B | C |\n| --- | --- | --- |\n");
  EXPECT_EQ(table_to_latex(header_only),
            "\\begin{tabular}{lcc}\n\\toprule\nA & B & C \\\\\n\\midrule\n\\bottomrule\n\\end{tabular}\n");
}

TEST(TextTable, RowsLongerThanTheHeaderKeepAllCells) {
  // The separator and the column specification stay at two columns although a row has three cells.
  // The empty row still gives a line in both formats.
  const TextTable t = {{"A", "B"}, {"1", "2", "3"}, {}};
  EXPECT_EQ(table_to_markdown(t), "| A | B |\n| --- | --- |\n| 1 | 2 | 3 |\n|  |\n");
  EXPECT_EQ(table_to_latex(t),
            "\\begin{tabular}{lc}\n\\toprule\nA & B \\\\\n\\midrule\n1 & 2 & 3 \\\\\n \\\\\n\\bottomrule\n\\end{tabular}\n");
}

}  // namespace
}  // namespace quarvel
