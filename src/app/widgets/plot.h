#pragma once
// The plot widget every chart of the program draws with: a framed plot area
// with axis ticks, tick texts from a label function, axis titles and a legend,
// holding bars, points (each with its own colour), error bars, vertical lines
// and texts, drawn in the order they were added.
//
// Use:
//   PlotItems items;
//   items.add(PlotBarSeries{"", bars});                       // unnamed: no legend entry
//   items.add(PlotPointSeries{.name = "Olivine", .points = pts, .colours = {teal}, .radius = 3.5f});
//   items.add(PlotVLine{median, 1.0f, text});
//   PlotOptions options;
//   options.height = 200.0f;
//   options.x.title = "Fe deficit (%)";
//   options.pan = options.zoom = false;                       // a fixed chart
//   PlotResponse r = show_plot("mc fe", options, items);
//   if (r.clicked) ... r.clicked->x ...;                      // a click, in plot values
//   if (r.hovered_point) ... r.hovered_point->item, ->index;  // the point under the pointer
//
// The plot is as wide as the space left on the line (or `max_width` when that
// is less) and exactly `height` points high, axis texts included.
//
// Pan and zoom (both on by default): dragging inside the plot area moves the
// view, Ctrl + mouse wheel zooms about the pointer, a double click goes back
// to the automatic view. The view is remembered per plot identity while the
// program runs; until the user pans or zooms, the view follows the data
// (the range of everything plotted, widened by `margin` at each end).
//
// A click is a primary-button release over the plot area that did not pan;
// `clicked` holds the plot value of the pointer at the release.
//
// A plot scrolled out of sight takes its place in the layout but draws (and
// records for tests) nothing.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/widgets/plot_math.h"
#include "app/widgets/theme.h"

namespace quarvel {

// One vertical bar from 0 to `height`, `width` plot units wide, centred at x.
struct PlotBar {
  double x = 0.0;
  double height = 0.0;
  double width = 1.0;
  Rgba fill;
  Rgba outline{0, 0, 0, 0};  // fully transparent: no outline
  float outline_width = 0.0f;
};

// Bars with one legend entry (none when the name is empty; the entry takes the
// first bar's colour).
struct PlotBarSeries {
  std::string name;
  std::vector<PlotBar> bars;
};

// Circles at the points. `colours` holds one colour for all points, or one per
// point (a point past the end of the list takes the last colour). Unfilled
// circles are rings `ring_width` points wide.
struct PlotPointSeries {
  std::string name;
  std::vector<PlotPoint> points;
  std::vector<Rgba> colours;
  float radius = 3.0f;
  bool filled = true;
  float ring_width = 1.5f;
};

// A vertical segment at x from y_from to y_to, `width` screen points wide.
struct PlotErrorBar {
  double x = 0.0;
  double y_from = 0.0;
  double y_to = 0.0;
  float width = 1.0f;
  Rgba colour;
};

// A vertical line over the whole plot height.
struct PlotVLine {
  double x = 0.0;
  float width = 1.0f;
  Rgba colour;
};

// A text whose lower left corner sits at the point (it does not widen the view).
struct PlotText {
  PlotPoint at;
  std::string text;
  Rgba colour;
};

using PlotItem = std::variant<PlotBarSeries, PlotPointSeries, PlotErrorBar, PlotVLine, PlotText>;

struct PlotItems {
  std::vector<PlotItem> items;
  // Adds an item to draw after the ones before it; returns its position, the
  // `item` of a PointRef.
  std::size_t add(PlotItem item) {
    items.push_back(std::move(item));
    return items.size() - 1;
  }
};

// Text of a tick at a plot value.
using TickLabel = std::function<std::string(double)>;

struct PlotAxis {
  std::string title;  // drawn under the x axis, or turned up the left of the y axis; empty: none
  // Tick texts; when empty, numbers with as many decimals as the tick step needs.
  TickLabel label;
  // Tick positions; when absent they are chosen from the view and the plot
  // size. Ticks outside the view are not drawn.
  std::optional<std::vector<double>> ticks;
};

struct PlotOptions {
  float height = 200.0f;
  float max_width = 0.0f;  // 0: the whole width left on the line
  PlotAxis x, y;
  std::optional<Rgba> axis_text;  // ticks and titles; the palette's secondary text when absent
  std::optional<Rgba> fill;       // plot area; the palette's field colour when absent
  double margin = 0.06;           // automatic view: data range widened by this fraction at each end
  std::optional<PlotBounds> bounds;  // a fixed view instead of the automatic one
  bool pan = true;
  bool zoom = true;
  bool legend = true;        // top right corner, on the plot fill at 75 % opacity
  float pick_radius = 12.0f;  // screen points within which a point counts as hovered
};

// A point of a PlotPointSeries: the item's position in PlotItems and the point's in the series.
struct PointRef {
  std::size_t item = 0;
  std::size_t index = 0;
  bool operator==(const PointRef&) const = default;
};

struct PlotResponse {
  Response widget;            // the whole widget, axis texts included
  bool hovered = false;       // the pointer is over the plot area
  PlotTransform transform;    // of this frame's view onto the plot area
  std::optional<PlotPoint> pointer;       // plot value under the pointer, while hovered
  std::optional<PlotPoint> clicked;       // plot value of a click this frame
  std::optional<PointRef> hovered_point;  // nearest point within pick_radius, while hovered
};

PlotResponse show_plot(const char* id, const PlotOptions& options, const PlotItems& items);

// The automatic view of the items: every point, bar (its width, and zero),
// error bar and vertical line, widened by `margin`; texts do not count.
PlotBounds auto_bounds(const PlotItems& items, double margin);

// Named series in order, one entry per distinct name, with their first colour.
struct LegendEntry {
  std::string name;
  Rgba colour;
  bool ring = false;  // a series of unfilled circles shows a ring
};
std::vector<LegendEntry> legend_entries(const PlotItems& items);

// The transform of the plot with this identity as drawn in the last frame
// (in the current ImGui window), for tests and hit tests outside the plot body.
std::optional<PlotTransform> last_plot_transform(const char* id);

// Drops the remembered view of the plot (pan and zoom), as a double click does.
void reset_plot_view(const char* id);

}  // namespace quarvel
