#pragma once
// The arithmetic of the plot widget, apart from any drawing: data ranges and
// their margins, tick positions and tick texts, the transform between plot
// values and screen points, the nearest point to the pointer, and the view
// changes of pan and zoom. Plain functions, so tests call them directly.
#include <imgui.h>
#include <imgui_internal.h>  // ImRect

#include <cstddef>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quarvel {

struct PlotPoint {
  double x = 0.0;
  double y = 0.0;
  bool operator==(const PlotPoint&) const = default;
};

// The plot values shown: x from x_min (left) to x_max, y from y_min (bottom) to y_max.
struct PlotBounds {
  double x_min = 0.0;
  double x_max = 1.0;
  double y_min = 0.0;
  double y_max = 1.0;
  bool operator==(const PlotBounds&) const = default;
};

// The smallest and largest finite value met; values that are not finite are passed over.
struct DataRange {
  double min = std::numeric_limits<double>::infinity();
  double max = -std::numeric_limits<double>::infinity();
  void include(double value);
  bool empty() const { return !(min <= max); }
};

// A range widened at both ends by `fraction` of its span. A range of one
// value is widened by half its size (at least 0.5) on each side, an empty
// range becomes 0..1, so the result always has a positive span.
std::pair<double, double> widen_range(const DataRange& range, double fraction);

// Maps plot values into a screen rectangle (y grows upwards in the plot and
// downwards on the screen) and back.
struct PlotTransform {
  ImRect area;
  PlotBounds bounds;
  ImVec2 to_screen(PlotPoint p) const;
  PlotPoint to_plot(ImVec2 screen) const;
  float x_to_screen(double x) const;
  float y_to_screen(double y) const;
};

// Tick positions over lo..hi at a step of 1, 2 or 5 times a power of ten,
// chosen so that at most `max_count` ticks fit; each tick is a whole multiple
// of the step (a tick within a billionth of a step of zero is 0). Empty when
// the range is not finite or not positive.
double tick_step(double lo, double hi, int max_count);
std::vector<double> axis_ticks(double lo, double hi, int max_count);

// A tick text with as many decimals as the step needs (none for a step of 1
// or more); never "-0".
std::string default_tick_label(double value, double step);

// The name at an integer position: the value rounded to the nearest whole
// number (halves away from zero) when that is not negative, lies within
// 0.000001 of the value and names an entry; otherwise empty. For axes whose
// integer positions stand for named items (oxides, runs).
std::string run_tick_label(double value, const std::vector<std::string>& names);

// The point nearest to `pointer` on the screen among those closer than
// `max_distance` screen points; on equal distances the earlier point wins.
// Points with a coordinate that is not finite are never picked.
std::optional<std::size_t> nearest_point(std::span<const PlotPoint> points, const PlotTransform& transform,
                                         ImVec2 pointer, float max_distance);

// The view moved by a pointer movement of `delta` screen points, so that the
// plot value under the pointer follows it.
PlotBounds pan_bounds(const PlotBounds& bounds, const PlotTransform& transform, ImVec2 delta);

// The view scaled about `anchor` (which stays where it is): a factor below 1
// zooms in, above 1 zooms out.
PlotBounds zoom_bounds(const PlotBounds& bounds, PlotPoint anchor, double factor);

// The zoom factor of a mouse-wheel movement: each notch away from the user
// (positive) zooms in by 10 %, each notch towards the user zooms out.
double wheel_zoom_factor(float wheel);

}  // namespace quarvel
