/*
 * Checks the SVG text of figures and the small helpers behind it for escaping, tick labels,
 * colours and tick positions. The tests build Figure values, render them and search the returned
 * string for exact fragments, so attribute order and the number of decimals matter as much as the
 * geometry. Two golden files cover complete documents, while the other tests pin single rules with
 * numbers that can be worked out by hand. A panel is 560 by 400, and its frame starts at x = 72, y
 * = 34.
 */
#include "exports/figure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

#include "xml_strict.h"

namespace quarvel {
namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();
// Part of the expected text elements, so it must match the renderer's font attribute to the
// letter.
const std::string FONT = "font-family=\"Arial, Helvetica, sans-serif\"";

// Reads in binary mode so that line endings are not translated. A file that cannot be opened gives
// an empty string, which expect_golden reports as a failure.
std::string read_golden(const std::string& name) {
  std::ifstream in(std::string(QUARVEL_TEST_DATA_DIR) + "/figures/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Compares with a golden file; a mismatch leaves the actual text in the build
// folder for a side-by-side look.
void expect_golden(const std::string& name, const std::string& actual) {
  const std::string expected = read_golden(name);
  // ASSERT leaves only this helper, so the test that called it goes on to its next golden file.
  ASSERT_FALSE(expected.empty()) << name;
  if (actual != expected) {
    std::ofstream(std::string(QUARVEL_BINARY_DIR) + "/" + name + ".actual", std::ios::binary) << actual;
    ADD_FAILURE() << name << " differs; actual text written beside the build";
  }
}

// The search resumes one character after each hit, so overlapping matches count too: "aa" occurs
// twice in "aaa".
std::size_t count(const std::string& text, const std::string& piece) {
  std::size_t n = 0;
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
  return n;
}

// The title holds "&", "<" and ">", which makes escaping part of the golden document.
Figure single_point() {
  Figure f;
  f.title = "Fe & Mg <core>";
  f.x_label = "Time (h)";
  f.y_label = "MgO (wt.%)";
  f.series.push_back({SeriesKind::Points, 3.5, "", {{5.0, 5.0}}, {88, 86, 214}});
  return f;
}

// Two panels with every kind of element: turned categories, a legend, bars
// on both sides of zero, points with error bars, reference lines and labels.
std::vector<Figure> two_panels() {
  Figure bars;
  bars.title = "Oxide residuals (Dry_MB)";
  bars.y_label = "Calculated - loaded (wt.%)";
  bars.x_categories = {"SiO2", "TiO2", "Al2O3", "FeOT", "MgO", "CaO", "Na2O"};
  // The x of a bar is the index of its category: 0, 2 and 4 are SiO2, Al2O3 and MgO, and the
  // second series fills FeOT at 3. Seven categories are just enough to turn the labels.
  bars.series.push_back({SeriesKind::Bars, 0.6, "fitted", {{0, 0.25}, {2, -0.5}, {4, 0.125}}, {88, 86, 214}});
  bars.series.push_back({SeriesKind::Bars, 0.6, "not fitted", {{3, -1.75}}, {224, 120, 0}});

  Figure points;
  // The literal is split because C is a hexadecimal digit and would otherwise be read as part of
  // the \xB0 escape.
  points.x_label = "Temperature (\xC2\xB0" "C)";
  points.y_label = "Fe deficit (%)";
  points.series.push_back({SeriesKind::Points, 5, "", {{1150, 12.5}, {1200, 8}, {1250, -3.25}}, {255, 159, 10}});
  // Two bars share x = 1150, the one from 11.5 to 13.5 lying within the one from 10 to 15. The bar
  // at 1250 crosses zero.
  points.error_bars = {{1150, 10, 15, 1}, {1150, 11.5, 13.5, 3}, {1250, -6, 0.5, 1}};
  points.v_lines = {1175};
  points.labels = {{1150, 12.5, "T-1 \"A\""}, {1200, 8, "T<2>"}};
  return {bars, points};
}

TEST(FigureSvg, GoldenDocuments) {
  expect_golden("single_point.svg", render_figure_svg({single_point()}));
  expect_golden("two_panels.svg", render_figure_svg(two_panels()));
}

TEST(FigureSvg, DocumentGrowsByOnePanelPerFigure) {
  struct Case { std::size_t figures; std::string root; std::string last_title; };
  // Panels stand side by side, so only the width grows. The title of the last one starts at 72 +
  // 560 x (n - 1): 72, 632 and 1192.
  const Case cases[] = {
      {1, "width=\"560\" height=\"400\" viewBox=\"0 0 560 400\"><rect width=\"560\" height=\"400\"", "<text x=\"72.0\" y=\"20\""},
      {2, "width=\"1120\" height=\"400\" viewBox=\"0 0 1120 400\"><rect width=\"1120\" height=\"400\"", "<text x=\"632.0\" y=\"20\""},
      {3, "width=\"1680\" height=\"400\" viewBox=\"0 0 1680 400\"", "<text x=\"1192.0\" y=\"20\""},
  };
  for (const auto& c : cases) {
    const std::string svg = render_figure_svg(std::vector<Figure>(c.figures, single_point()));
    // Searching backwards from position 0 can only match at the very start, so this is a test for
    // the prefix.
    EXPECT_EQ(svg.rfind("<svg xmlns=\"http://www.w3.org/2000/svg\" " + c.root, 0), 0u) << c.figures;
    EXPECT_NE(svg.find(c.last_title), std::string::npos) << c.figures;
    EXPECT_EQ(svg.substr(svg.size() - 6), "</svg>");
    EXPECT_EQ(svg.find('\n'), std::string::npos);
  }
}

TEST(FigureSvg, EmptyFigureKeepsAxesAndZeroLine) {
  const std::string svg = render_figure_svg({Figure{}});
  // The range -0.06..1.06 on both axes: ticks 0 to 1 by 0.2, zero line at py(0).
  for (const char* label : {">0<", ">0.2<", ">0.4<", ">0.6<", ">0.8<", ">1<"}) EXPECT_EQ(count(svg, label), 2u) << label;
  // Zero lies 1.06 / 1.12 of the way down a frame 312 high: 34 + 295.3 = 329.3.
  EXPECT_NE(svg.find("<line x1=\"72.0\" x2=\"542.0\" y1=\"329.3\" y2=\"329.3\" stroke=\"#888\"/>"), std::string::npos);
  // The margins are 18 on the right and 54 below: 560 - 72 - 18 = 470 and 400 - 34 - 54 = 312.
  EXPECT_NE(svg.find("<rect x=\"72.0\" y=\"34.0\" width=\"470.0\" height=\"312.0\" fill=\"none\" stroke=\"#222\"/>"),
            std::string::npos);
  EXPECT_NE(svg.find("<text x=\"72.0\" y=\"20\" " + FONT + " font-size=\"13\" font-weight=\"bold\"></text>"),
            std::string::npos);
  EXPECT_EQ(svg.find("<circle"), std::string::npos);
}

TEST(FigureSvg, PositiveBarsStartTheAxisAtZero) {
  Figure f;
  f.series.push_back({SeriesKind::Bars, 0.6, "", {{0, 10}}, {1, 2, 3}});
  const std::string svg = render_figure_svg({f});
  // Both axes get 6 % of their span added at each end. In y the span 0 to 10 becomes 11.2, so the
  // bar is 312 / 1.12 = 278.57 high and starts at 34 + 16.71 = 50.71. In x the bar's own width of
  // 0.6 is the span, giving 470 / 1.12 = 419.64.
  EXPECT_NE(svg.find("<rect x=\"97.18\" y=\"50.71\" width=\"419.64\" height=\"278.57\" fill=\"#010203\"/>"),
            std::string::npos);
  EXPECT_NE(svg.find("y1=\"329.3\" y2=\"329.3\" stroke=\"#888\"/>"), std::string::npos);
}

TEST(FigureSvg, CategoriesTurnFromSevenOn) {
  Figure six;
  six.x_categories = {"a", "b", "c", "d", "e", "f"};
  const std::string flat = render_figure_svg({six});
  EXPECT_NE(flat.find("y=\"364.0\" " + FONT + " font-size=\"11\" text-anchor=\"middle\">a</text>"), std::string::npos);
  EXPECT_EQ(flat.find("rotate(-40)"), std::string::npos);
  EXPECT_EQ(flat.find("y2=\"351.0\""), std::string::npos) << "categories replace the numeric x ticks";

  Figure seven = six;
  seven.x_categories.push_back("g & h");
  const std::string turned = render_figure_svg({seven});
  EXPECT_EQ(count(turned, "rotate(-40)"), 7u);
  EXPECT_NE(turned.find(" 336.0) rotate(-40)\">g &amp; h</text>"), std::string::npos);
  // Turned labels need more room: the frame loses 24 in height and now ends at 322, with the
  // labels anchored 14 below.
  EXPECT_NE(turned.find("width=\"470.0\" height=\"288.0\" fill=\"none\""), std::string::npos);
}

TEST(FigureSvg, LegendListsNamedSeriesOnly) {
  Figure f;
  f.series.push_back({SeriesKind::Points, 2, "", {{1, 1}}, {0, 0, 0}});
  // The radius 4.5 belongs to legend dots. The points in this test have size 2, so they cannot be
  // mistaken for one.
  EXPECT_EQ(render_figure_svg({f}).find("r=\"4.5\""), std::string::npos);

  f.series.push_back({SeriesKind::Bars, 1, "Ol", {{2, 2}}, {0, 122, 255}});
  f.series.push_back({SeriesKind::Points, 2, "Cpx", {{3, 3}}, {36, 138, 61}});
  const std::string svg = render_figure_svg({f});
  // The right margin grows from 18 to 150, so the frame is 560 - 72 - 150 = 338 wide. Dots stand
  // 14 to the right of it, and entries follow each other 18 apart, from 44 to 62, with a dot for
  // bars and points alike.
  EXPECT_NE(svg.find("width=\"338.0\" height=\"312.0\""), std::string::npos) << "legend margin of 150";
  EXPECT_NE(svg.find("<circle cx=\"424.0\" cy=\"44.0\" r=\"4.5\" fill=\"#007aff\"/><text x=\"434.0\" y=\"48.0\" " + FONT +
                     " font-size=\"11\">Ol</text>"),
            std::string::npos);
  EXPECT_NE(svg.find("<circle cx=\"424.0\" cy=\"62.0\" r=\"4.5\" fill=\"#248a3d\"/>"), std::string::npos);
}

// A coordinate that is not a finite number would make the file invalid: such
// elements are left out, and they do not move the axes.
TEST(FigureSvg, ValuesThatAreNotNumbersAreLeftOut) {
  Figure f = single_point();
  // Only (5, 5) can be drawn. The other three points each have one bad coordinate, and the series
  // added below fail by a coordinate or by their size.
  f.series[0].points = {{NaN, 1}, {5, NaN}, {5, 5}, {INF, 5}};
  f.series.push_back({SeriesKind::Bars, 0.5, "", {{5, NaN}, {NaN, 5}}, {0, 0, 0}});
  f.series.push_back({SeriesKind::Points, NaN, "", {{5, 5}}, {0, 0, 0}});
  f.error_bars = {{NaN, 1, 2, 1}, {5, NaN, 6, 1}, {5, 4, 6, NaN}};
  f.v_lines = {NaN};
  f.labels = {{NaN, 5, "lost"}};
  Figure alone = single_point();
  alone.series.push_back({SeriesKind::Bars, 0.5, "", {}, {0, 0, 0}});

  const std::string svg = render_figure_svg({f});
  EXPECT_EQ(svg.find("NaN"), std::string::npos);
  EXPECT_EQ(svg.find("inf"), std::string::npos);
  // The element counts and the missing stroke attributes show that points, bars, error bars and
  // the reference line were dropped whole, not written with a replacement value.
  EXPECT_EQ(count(svg, "<circle"), 1u);
  EXPECT_EQ(count(svg, "<rect"), 2u) << "background and frame only";
  EXPECT_EQ(svg.find("lost"), std::string::npos);
  EXPECT_EQ(svg.find("stroke-width"), std::string::npos);
  EXPECT_EQ(svg.find("stroke-dasharray"), std::string::npos);
}

TEST(FigureText, EscapeXml) {
  struct Case { const char* in; const char* out; };
  // Text is escaped exactly once and without looking for existing entities, so "&amp;" is escaped
  // again. Apostrophes stay. U+FFFE and U+FFFF are replaced, while their neighbour U+FFFC is valid
  // and kept. A lead byte with nothing after it also becomes U+FFFD.
  const Case cases[] = {
      {"Fe & Mg <core>", "Fe &amp; Mg &lt;core&gt;"},
      {"An60 \"Plag\"", "An60 &quot;Plag&quot;"},
      {"it's", "it's"},
      {"&amp;", "&amp;amp;"},
      {"\xC2\xB0" "C", "\xC2\xB0" "C"},
      // What XML cannot carry becomes U+FFFD; tab, line feed and carriage return stay.
      {"bell\x07 nul", "bell\xEF\xBF\xBD nul"},
      {"a\tb\nc\rd\x1F", "a\tb\nc\rd\xEF\xBF\xBD"},
      {"\xEF\xBF\xBE\xEF\xBF\xBF\xEF\xBF\xBD", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xEF\xBF\xBC", "\xEF\xBF\xBC"},
      {"cut \xC3", "cut \xEF\xBF\xBD"},
  };
  for (const auto& c : cases) EXPECT_EQ(escape_xml(std::string(c.in)), c.out) << c.in;
  // The length is given because a string built from the bare literal would end at the zero byte.
  EXPECT_EQ(escape_xml(std::string("nul\0<", 5)), "nul\xEF\xBF\xBD&lt;");
}

// A run label, title or phase name holding a control character or U+FFFF
// once gave a document that SVG readers refuse.
TEST(FigureSvg, EveryTextFieldGivesWellFormedXml) {
  const std::string hostile = std::string("A\x07 & <B>\x01\xEF\xBF\xBF \"\xEF\xBF\xBE") + '\0' + "end";
  // Three categories are written level and eight are turned, so both ways of writing labels meet
  // the text.
  for (const std::size_t categories : {3u, 8u}) {
    Figure f;
    f.title = f.x_label = f.y_label = hostile;
    f.x_categories.assign(categories, hostile);
    f.series.push_back({SeriesKind::Points, 3, hostile, {{0, 1}, {1, 2}}, {1, 2, 3}});
    f.labels = {{0, 1, hostile}};
    const std::string svg = render_figure_svg({f, f});
    EXPECT_EQ(quarvel::testing::strict_xml_error(svg), "") << categories;
    EXPECT_EQ(svg.find('\x07'), std::string::npos);
  }
}

TEST(FigureText, TickLabel) {
  struct Case { double v; const char* out; };
  // Labels have at most six decimals and no trailing zeros or exponent. Rounding hides the residue
  // of repeated addition, and 0.0000001 becomes "0".
  const Case cases[] = {{2.5, "2.5"},      {100, "100"},         {0, "0"},          {0.0000001, "0"},
                        {-1.25, "-1.25"},  {0.1 + 0.2, "0.3"},   {1e6, "1000000"},  {0.6000000000000001, "0.6"},
                        {1234.5678915, "1234.567892"}};
  for (const auto& c : cases) EXPECT_EQ(tick_label(c.v), c.out) << c.v;
}

TEST(FigureText, ColourHex) {
  // Each channel takes two lower-case digits, padded with a zero where needed: 10 becomes "0a".
  EXPECT_EQ(colour_hex({88, 86, 214}), "#5856d6");
  EXPECT_EQ(colour_hex({0, 0, 0}), "#000000");
  EXPECT_EQ(colour_hex({255, 159, 10}), "#ff9f0a");
}

TEST(FigureTicks, StepsAndZeroResidue) {
  EXPECT_EQ(nice_ticks(2.5, 7.5), (std::vector<double>{3, 4, 5, 6, 7}));
  // The comparison is exact, so 0.6000000000000001 is expected as adding 0.2 three times produces
  // it; tick_label shortens it for display.
  EXPECT_EQ(nice_ticks(-0.06, 1.06), (std::vector<double>{0, 0.2, 0.4, 0.6000000000000001, 0.8, 1}));
  // Repeated addition leaves -2.8e-17 where zero belongs: it is written 0.
  const auto ticks = nice_ticks(-0.35, 0.2);
  ASSERT_EQ(ticks.size(), 6u);
  EXPECT_EQ(ticks[3], 0.0);
  // Negative zero compares equal to 0.0, so the line above would not notice a sign that could be
  // printed as "-0".
  EXPECT_FALSE(std::signbit(ticks[3]));
  EXPECT_DOUBLE_EQ(ticks[0], -0.3);
  // Steps of 5 x 10^k.
  EXPECT_EQ(nice_ticks(0, 24), (std::vector<double>{0, 5, 10, 15, 20}));
  // Never more than 50, whatever the range.
  EXPECT_LE(nice_ticks(-1e300, 1e300).size(), 50u);
}

}  // namespace
}  // namespace quarvel
