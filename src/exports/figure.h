#pragma once
// A chart described by its plotted numbers, independent of any on-screen plot,
// and its SVG text: one panel of 560 x 400 per figure, side by side.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quarvel {

struct Rgb {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  bool operator==(const Rgb&) const = default;
};

enum class SeriesKind : std::uint8_t { Points, Bars };

struct FigureSeries {
  SeriesKind kind = SeriesKind::Points;
  // Points: circle radius in SVG units. Bars: bar width in x-axis units.
  double size = 1.0;
  // Legend entry; an empty name has none.
  std::string name;
  std::vector<std::pair<double, double>> points;
  Rgb colour;
};

// A vertical segment from y_from to y_to at x (data units), `width` SVG units wide.
struct ErrorBar {
  double x = 0.0;
  double y_from = 0.0;
  double y_to = 0.0;
  double width = 1.0;
};

struct PointLabel {
  double x = 0.0;
  double y = 0.0;
  std::string text;
};

struct Figure {
  std::string title;
  std::string x_label;
  std::string y_label;
  // When not empty, entry i is written under x = i instead of numeric ticks.
  std::vector<std::string> x_categories;
  std::vector<FigureSeries> series;
  // Dashed vertical reference lines over the whole plot height.
  std::vector<double> v_lines;
  std::vector<ErrorBar> error_bars;
  std::vector<PointLabel> labels;
};

// The SVG document of one or more figures (at least one), on one line.
// Points, bars, error bars, lines and labels at a coordinate that is not a
// finite number are left out, so the document stays valid.
std::string render_figure_svg(const std::vector<Figure>& figures);

// "&", "<", ">" and the double quote as entities; the apostrophe stays.
// Characters XML 1.0 cannot carry (control characters other than tab, line
// feed and carriage return; U+FFFE, U+FFFF) and bytes that are not UTF-8
// become U+FFFD.
std::string escape_xml(std::string_view text);

// Six decimals, then trailing zeros and a trailing point removed.
std::string tick_label(double value);

// Tick positions over lo..hi: steps of 1, 2, 5 or 10 times a power of ten,
// about six of them, at most 50.
std::vector<double> nice_ticks(double lo, double hi);

// "#rrggbb" in lower-case hexadecimal.
std::string colour_hex(Rgb colour);

}  // namespace quarvel
