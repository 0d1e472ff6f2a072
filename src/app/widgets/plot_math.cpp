/*
 * Turns collected values into axis ranges, ranges into ticks and screen positions, and pointer
 * movements into new views. PlotTransform pairs bounds with a screen rectangle; nearest_point
 * measures through it, and pan_bounds takes the rectangle's size from it. zoom_bounds works in
 * plot values alone, so a screen position must go through to_plot first. Nothing is kept between
 * calls: pan and zoom return new bounds and leave their input as it was.
 */
#include "app/widgets/plot_math.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace quarvel {

// An empty range starts with min above max, so the first finite value becomes both ends.
void DataRange::include(double value) {
  if (!std::isfinite(value)) return;
  min = std::min(min, value);
  max = std::max(max, value);
}

std::pair<double, double> widen_range(const DataRange& range, double fraction) {
  if (range.empty()) return {0.0, 1.0};
  if (range.max > range.min) {
    // A negative fraction counts as zero, so the range never shrinks. For 10..20 and 0.06 the
    // margin is 0.6, giving 9.4..20.6.
    const double m = (range.max - range.min) * std::max(fraction, 0.0);
    return {range.min - m, range.max + m};
  }
  const double m = std::max(std::fabs(range.min), 1.0) * 0.5;
  return {range.min - m, range.max + m};
}

float PlotTransform::x_to_screen(double x) const {
  const double span = bounds.x_max - bounds.x_min;
  return static_cast<float>(area.Min.x + (x - bounds.x_min) / span * area.GetWidth());
}

float PlotTransform::y_to_screen(double y) const {
  const double span = bounds.y_max - bounds.y_min;
  return static_cast<float>(area.Max.y - (y - bounds.y_min) / span * area.GetHeight());
}

ImVec2 PlotTransform::to_screen(PlotPoint p) const { return ImVec2(x_to_screen(p.x), y_to_screen(p.y)); }

PlotPoint PlotTransform::to_plot(ImVec2 screen) const {
  // The lower limit keeps a collapsed area from causing a division by zero.
  const double w = std::max(area.GetWidth(), 1e-6f);
  const double h = std::max(area.GetHeight(), 1e-6f);
  return PlotPoint{bounds.x_min + (screen.x - area.Min.x) / w * (bounds.x_max - bounds.x_min),
                   bounds.y_min + (area.Max.y - screen.y) / h * (bounds.y_max - bounds.y_min)};
}

double tick_step(double lo, double hi, int max_count) {
  if (!std::isfinite(lo) || !std::isfinite(hi) || !(hi > lo)) return 0.0;
  // For 0..10 and a max_count of 6, raw is 1.67 and mag is 1, so the loop passes over 1 and
  // returns 2.
  const double raw = (hi - lo) / std::max(max_count, 1);
  const double mag = std::pow(10.0, std::floor(std::log10(raw)));
  for (double m : {1.0, 2.0, 5.0, 10.0}) {
    if (m * mag >= raw) return m * mag;
  }
  return 10.0 * mag;
}

std::vector<double> axis_ticks(double lo, double hi, int max_count) {
  std::vector<double> ticks;
  const double step = tick_step(lo, hi, max_count);
  if (!(step > 0.0) || !std::isfinite(step)) return ticks;
  // The slack keeps ticks at the ends of the range: 0.3 / 0.1 comes out just below 3 in doubles,
  // and floor alone would lose that tick.
  const double eps = step * 1e-9;
  const double first = std::ceil((lo - eps) / step);
  const double last = std::floor((hi + eps) / step);
  // Each tick is computed from its index: no drift from repeated addition.
  for (double k = first; k <= last && ticks.size() < 200; k += 1.0) {
    const double v = k * step;
    ticks.push_back(std::fabs(v) < eps ? 0.0 : v);
  }
  return ticks;
}

std::string default_tick_label(double value, double step) {
  int decimals = 0;
  // A step of 0.05 gives 1.3, rounded up to 2 decimals. The small subtraction keeps rounding error
  // in the logarithm of 0.1 or 0.01 from adding a digit.
  if (step > 0.0 && step < 1.0) decimals = static_cast<int>(std::ceil(-std::log10(step) - 1e-9));
  decimals = std::clamp(decimals, 0, 12);
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  std::string out = text;
  // A tiny negative value rounds to "-0", "-0.0"...: write it without the sign.
  if (out[0] == '-' && out.find_first_not_of("-0.") == std::string::npos) out.erase(0, 1);
  return out;
}

std::string run_tick_label(double value, const std::vector<std::string>& names) {
  if (!std::isfinite(value)) return {};
  const double whole = std::round(value);  // halves away from zero
  // The range is checked before the cast, since a negative or too large value must not become an
  // index.
  if (whole < 0.0 || std::fabs(whole - value) > 1e-6 || whole >= static_cast<double>(names.size())) return {};
  return names[static_cast<std::size_t>(whole)];
}

std::optional<std::size_t> nearest_point(std::span<const PlotPoint> points, const PlotTransform& transform,
                                         ImVec2 pointer, float max_distance) {
  std::optional<std::size_t> best;
  // Starting at the limit lets one comparison test both the radius and the best so far.
  double best_distance = static_cast<double>(max_distance);
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (!std::isfinite(points[i].x) || !std::isfinite(points[i].y)) continue;
    const ImVec2 s = transform.to_screen(points[i]);
    const double d = std::hypot(static_cast<double>(s.x) - pointer.x, static_cast<double>(s.y) - pointer.y);
    if (d < best_distance) {
      best_distance = d;
      best = i;
    }
  }
  return best;
}

PlotBounds pan_bounds(const PlotBounds& bounds, const PlotTransform& transform, ImVec2 delta) {
  const double w = std::max(transform.area.GetWidth(), 1.0f);
  const double h = std::max(transform.area.GetHeight(), 1.0f);
  // The view moves against the pointer: dragging 50 points right across a 200-point area showing
  // 0..10 gives -2.5..7.5. The y sign is opposite because screen y grows downwards.
  const double dx = -delta.x / w * (bounds.x_max - bounds.x_min);
  const double dy = delta.y / h * (bounds.y_max - bounds.y_min);
  return PlotBounds{bounds.x_min + dx, bounds.x_max + dx, bounds.y_min + dy, bounds.y_max + dy};
}

PlotBounds zoom_bounds(const PlotBounds& bounds, PlotPoint anchor, double factor) {
  // Written as a negation so that NaN is refused too.
  if (!(factor > 0.0) || !std::isfinite(factor)) return bounds;
  // With the anchor at 4 and a factor of 0.9, 0..10 becomes 0.4..9.4.
  auto scale = [&](double v, double a) { return a + (v - a) * factor; };
  PlotBounds out{scale(bounds.x_min, anchor.x), scale(bounds.x_max, anchor.x), scale(bounds.y_min, anchor.y),
                 scale(bounds.y_max, anchor.y)};
  // Far enough in, the doubles can no longer tell the ends apart: stop there.
  if (!(out.x_max > out.x_min) || !(out.y_max > out.y_min)) return bounds;
  // The limit grows with the size of the coordinates, as the spacing of doubles does. If either
  // axis reaches it, both stay unchanged.
  if ((out.x_max - out.x_min) < 1e-12 * std::max(1.0, std::fabs(out.x_min)) ||
      (out.y_max - out.y_min) < 1e-12 * std::max(1.0, std::fabs(out.y_min)))
    return bounds;
  return out;
}

// Powers make notches add up: 2 gives 0.81, and -1 exactly undoes 1 apart from rounding.
double wheel_zoom_factor(float wheel) { return std::pow(0.9, static_cast<double>(wheel)); }

}  // namespace quarvel
