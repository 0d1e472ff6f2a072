/*
 * Draws figures as one SVG text, with the panels side by side. render_figure_svg opens the
 * document and calls write_panel for each figure with its horizontal offset, and every panel
 * appends to the same string. A panel first gathers the range of its data, then fixes the mapping
 * from data to pixels, and only then writes elements. SVG paints in document order, so the order
 * of the writes decides what lies on top: grid, marks, lines and labels, then frame and legend.
 * User text passes through escape_xml before it is written.
 */
#include "exports/figure.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "core/text.h"

namespace quarvel {
namespace {

constexpr double PANEL_WIDTH = 560.0;
constexpr double PANEL_HEIGHT = 400.0;
// Some elements below carry this value as the literal 34.0 in their text, so the two must be
// changed together.
constexpr double PLOT_TOP = 34.0;
constexpr const char* FONT = "font-family=\"Arial, Helvetica, sans-serif\"";

std::string f1(double v) { return fmt_fixed(v, 1); }
std::string f2(double v) { return fmt_fixed(v, 2); }
std::string g(double v) { return fmt_plain(v); }

bool all_finite(std::initializer_list<double> values) {
  return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

// A data range that ignores values that are not a number.
struct Range {
  // The inverted infinities let the first number replace both ends. A range that never met a
  // number stays infinite, which add_margin recognises.
  double lo = std::numeric_limits<double>::infinity();
  double hi = -std::numeric_limits<double>::infinity();
  void widen(double v) {
    widen_down(v);
    widen_up(v);
  }
  void widen_down(double v) {
    if (!std::isnan(v)) lo = std::min(lo, v);
  }
  void widen_up(double v) {
    if (!std::isnan(v)) hi = std::max(hi, v);
  }
  // Leaves room around the data; an empty or unbounded range becomes 0..1.
  void add_margin() {
    // Data from 0 to 10 become -0.6 to 10.6, a single value 4 becomes 2 to 6, and an empty range
    // ends as -0.06 to 1.06. The floor of 1.0 gives a lone 0 some width too. Since hi ends above
    // lo, px and py do not divide by zero.
    double m = 0.0;
    if (!std::isfinite(lo) || !std::isfinite(hi)) {
      lo = 0.0;
      hi = 1.0;
      m = 0.06;
    } else if (hi > lo) {
      m = (hi - lo) * 0.06;
    } else {
      m = std::max(std::abs(lo), 1.0) * 0.5;
    }
    lo -= m;
    hi += m;
  }
};

void write_panel(std::string& out, const Figure& fig, double offset) {
  std::vector<const FigureSeries*> legend;
  for (const auto& s : fig.series)
    if (!s.name.empty()) legend.push_back(&s);
  // The wide margin holds the legend and is spent only when some series has a name. The plot is
  // then 338 pixels wide instead of 470.
  const double right_margin = legend.empty() ? 18.0 : 150.0;
  const double x0 = offset + 72.0;
  const double x1 = offset + PANEL_WIDTH - right_margin;
  const std::size_t categories = fig.x_categories.size();
  const bool turned_categories = categories >= 7;
  // Seven or more category names are slanted and need more height, so the plot ends 24 pixels
  // higher.
  const double bottom = turned_categories ? 322.0 : 346.0;

  Range xr, yr;
  for (const auto& s : fig.series) {
    for (const auto& [x, y] : s.points) {
      // For bars, size is a width in data units and counts towards the x range; for points it is a
      // radius in pixels and does not.
      if (s.kind == SeriesKind::Bars) {
        xr.widen(x - s.size / 2.0);
        xr.widen(x + s.size / 2.0);
      } else {
        xr.widen(x);
      }
      yr.widen(y);
    }
    // Bars grow from zero, so zero must be inside the range even if all values lie far from it.
    if (s.kind == SeriesKind::Bars) yr.widen(0.0);
  }
  for (const auto& e : fig.error_bars) {
    xr.widen(e.x);
    yr.widen_down(e.y_from);
    yr.widen_up(e.y_to);
  }
  for (const double v : fig.v_lines) xr.widen(v);
  // Categories sit at 0, 1, 2 and so on with half a unit on either side. Three of them span -0.5
  // to 2.5 before the margin.
  if (categories > 0) {
    xr.lo = std::min(xr.lo, -0.5);
    xr.hi = std::max(xr.hi, static_cast<double>(categories) - 0.5);
  }
  xr.add_margin();
  yr.add_margin();
  const double xmin = xr.lo, xmax = xr.hi, ymin = yr.lo, ymax = yr.hi;

  const auto px = [&](double x) { return x0 + (x - xmin) / (xmax - xmin) * (x1 - x0); };
  // SVG counts y downwards, so the value is subtracted from the bottom edge: ymin lands on bottom
  // and ymax on PLOT_TOP.
  const auto py = [&](double y) { return bottom - (y - ymin) / (ymax - ymin) * (bottom - PLOT_TOP); };

  out += "<text x=\"" + f1(x0) + "\" y=\"20\" " + FONT + " font-size=\"13\" font-weight=\"bold\">" +
         escape_xml(fig.title) + "</text>";

  for (const double v : nice_ticks(ymin, ymax)) {
    const double y = py(v);
    out += "<line x1=\"" + f1(x0) + "\" x2=\"" + f1(x1) + "\" y1=\"" + f1(y) + "\" y2=\"" + f1(y) +
           "\" stroke=\"#e2e2e2\"/><text x=\"" + f1(x0 - 6.0) + "\" y=\"" + f1(y + 4.0) + "\" " + FONT +
           " font-size=\"11\" text-anchor=\"end\">" + tick_label(v) + "</text>";
  }

  if (categories > 0) {
    for (std::size_t i = 0; i < categories; ++i) {
      const double x = px(static_cast<double>(i));
      const std::string name = escape_xml(fig.x_categories[i]);
      if (turned_categories) {
        out += std::string("<text ") + FONT + " font-size=\"11\" text-anchor=\"end\" transform=\"translate(" +
               f1(x) + " " + f1(bottom + 14.0) + ") rotate(-40)\">" + name + "</text>";
      } else {
        out += "<text x=\"" + f1(x) + "\" y=\"" + f1(bottom + 18.0) + "\" " + FONT +
               " font-size=\"11\" text-anchor=\"middle\">" + name + "</text>";
      }
    }
  } else {
    // Without categories bottom is 346, which the literals 351.0 and 364.0 rely on for the tick
    // ends and their labels.
    for (const double v : nice_ticks(xmin, xmax)) {
      const double x = px(v);
      out += "<line x1=\"" + f1(x) + "\" x2=\"" + f1(x) + "\" y1=\"" + f1(bottom) +
             "\" y2=\"351.0\" stroke=\"#222\"/><text x=\"" + f1(x) + "\" y=\"364.0\" " + FONT +
             " font-size=\"11\" text-anchor=\"middle\">" + tick_label(v) + "</text>";
    }
  }

  if (ymin < 0.0 && 0.0 < ymax) {
    const double y = bottom - (bottom - PLOT_TOP) * (0.0 - ymin) / (ymax - ymin);
    out += "<line x1=\"" + f1(x0) + "\" x2=\"" + f1(x1) + "\" y1=\"" + f1(y) + "\" y2=\"" + f1(y) +
           "\" stroke=\"#888\"/>";
  }

  // The foot of the bars is zero, held within the y range.
  const double base = py(std::min(ymax, std::max(ymin, 0.0)));
  for (const auto& s : fig.series) {
    const std::string fill = colour_hex(s.colour);
    for (const auto& [x, y] : s.points) {
      if (s.kind == SeriesKind::Points) {
        const double cx = px(x), cy = py(y);
        // SVG has no notation for NaN or infinity, so a mark with such a coordinate is skipped;
        // bars, error bars, lines and labels follow the same rule.
        if (!all_finite({cx, cy, s.size})) continue;
        out += "<circle cx=\"" + f2(cx) + "\" cy=\"" + f2(cy) + "\" r=\"" + g(s.size) + "\" fill=\"" + fill +
               "\" fill-opacity=\"0.85\"/>";
      } else {
        const double left = px(x - s.size / 2.0);
        const double w = px(x + s.size / 2.0) - left;
        const double v = py(y);
        // A rectangle needs its upper edge and a height that is not negative, so a negative value
        // hangs down from base. For a NaN value h is NaN as well, and the check below drops the
        // bar.
        const double top = std::isnan(v) ? base : std::min(base, v);
        const double h = std::abs(base - v);
        if (!all_finite({left, top, w, h})) continue;
        out += "<rect x=\"" + f2(left) + "\" y=\"" + f2(top) + "\" width=\"" + f2(w) + "\" height=\"" + f2(h) +
               "\" fill=\"" + fill + "\"/>";
      }
    }
  }

  for (const auto& e : fig.error_bars) {
    const double x = px(e.x), ya = py(e.y_from), yb = py(e.y_to);
    if (!all_finite({x, ya, yb, e.width})) continue;
    out += "<line x1=\"" + f2(x) + "\" x2=\"" + f2(x) + "\" y1=\"" + f2(ya) + "\" y2=\"" + f2(yb) +
           "\" stroke=\"#222\" stroke-width=\"" + g(e.width) + "\"/>";
  }

  for (const double value : fig.v_lines) {
    const double x = px(value);
    if (!std::isfinite(x)) continue;
    out += "<line x1=\"" + f2(x) + "\" x2=\"" + f2(x) + "\" y1=\"34.0\" y2=\"" + f1(bottom) +
           "\" stroke=\"#222\" stroke-dasharray=\"5 3\"/>";
  }

  for (const auto& label : fig.labels) {
    // The shift right and up keeps the text clear of its mark. Labels take no part in the ranges
    // above, so they should sit at positions the data already cover.
    const double x = px(label.x) + 7.0, y = py(label.y) - 6.0;
    if (!all_finite({x, y})) continue;
    out += "<text x=\"" + f1(x) + "\" y=\"" + f1(y) + "\" " + FONT + " font-size=\"11\">" + escape_xml(label.text) +
           "</text>";
  }

  out += "<rect x=\"" + f1(x0) + "\" y=\"34.0\" width=\"" + f1(x1 - x0) + "\" height=\"" + f1(bottom - PLOT_TOP) +
         "\" fill=\"none\" stroke=\"#222\"/>";
  out += "<text x=\"" + f1((x0 + x1) / 2.0) + "\" y=\"392.0\" " + FONT + " font-size=\"12\" text-anchor=\"middle\">" +
         escape_xml(fig.x_label) + "</text>";
  // The text is moved first and then turned about its new origin, so it reads upwards, centred on
  // the height of the plot.
  out += std::string("<text ") + FONT + " font-size=\"12\" text-anchor=\"middle\" transform=\"translate(" +
         f1(offset + 16.0) + " " + f1((bottom + PLOT_TOP) / 2.0) + ") rotate(-90)\">" + escape_xml(fig.y_label) +
         "</text>";

  for (std::size_t j = 0; j < legend.size(); ++j) {
    // Entries follow the order of the series, 18 pixels apart: 44, 62, 80.
    const double cy = 44.0 + 18.0 * static_cast<double>(j);
    out += "<circle cx=\"" + f1(x1 + 14.0) + "\" cy=\"" + f1(cy) + "\" r=\"4.5\" fill=\"" + colour_hex(legend[j]->colour) +
           "\"/><text x=\"" + f1(x1 + 24.0) + "\" y=\"" + f1(cy + 4.0) + "\" " + FONT + " font-size=\"11\">" +
           escape_xml(legend[j]->name) + "</text>";
  }
}

}  // namespace

std::string escape_xml(std::string_view text) {
  // Titles and names come from the user and from files: bytes that are not
  // UTF-8 and characters XML 1.0 cannot carry would make the whole document
  // one that no SVG reader opens.
  const std::string valid = is_valid_utf8(text) ? std::string(text) : utf8_lossy(text);
  static constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(valid.size());
  // Each input byte is handled once and written to a new string, so the ampersands of the entities
  // are not escaped again. Bytes of longer UTF-8 sequences pass through unchanged, and so does an
  // existing U+FFFD, whose last byte fails the mask test.
  for (std::size_t i = 0; i < valid.size(); ++i) {
    const char c = valid[i];
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 && c != '\t' && c != '\n' && c != '\r') {
      out += REPLACEMENT;
      continue;
    }
    // U+FFFE and U+FFFF, the two noncharacters XML leaves out.
    if (byte == 0xEF && i + 2 < valid.size() && static_cast<unsigned char>(valid[i + 1]) == 0xBF &&
        (static_cast<unsigned char>(valid[i + 2]) & 0xFE) == 0xBE) {
      out += REPLACEMENT;
      i += 2;
      continue;
    }
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string tick_label(double value) {
  // Six decimals are cut back to what is needed: 2.500000 gives 2.5. For 10.000000 the point stops
  // the first loop, so the zero of 10 survives and only the point is removed after it.
  std::string s = fmt_fixed(value, 6);
  while (!s.empty() && s.back() == '0') s.pop_back();
  while (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

// Needs hi above lo, or the logarithm has no finite result; add_margin provides this. For -0.6 to
// 10.6, raw is about 1.87 and mag is 1, so the step becomes 2 and the ticks run 0, 2, 4, 6, 8, 10.
std::vector<double> nice_ticks(double lo, double hi) {
  const double raw = (hi - lo) / 6.0;
  const double mag = std::pow(10.0, std::floor(std::log10(raw)));
  double step = mag;
  for (const double factor : {1.0, 2.0, 5.0, 10.0}) {
    if (factor * mag >= raw) {
      step = factor * mag;
      break;
    }
  }
  std::vector<double> ticks;
  double v = std::ceil(lo / step) * step;
  // Repeated addition gathers rounding errors. The tolerance keeps a last tick that lands just
  // past hi, and turns a tiny remainder or a negative zero into a plain 0.
  const double eps = step * 1e-9;
  // The step is about a sixth of the span or more, so few ticks are expected. The cap ends the
  // loop where the step is too small to change v.
  while (v <= hi + eps && ticks.size() < 50) {
    ticks.push_back(std::abs(v) < eps ? 0.0 : v);
    v += step;
  }
  return ticks;
}

std::string colour_hex(Rgb colour) {
  // Room for the hash, six digits and the closing null, which holds while each channel stays
  // within 0 to 255.
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", colour.r, colour.g, colour.b);
  return buf;
}

std::string render_figure_svg(const std::vector<Figure>& figures) {
  // Two figures give a width of 1120 with offsets 0 and 560; no figures give an empty drawing of
  // width 0.
  const std::string w = g(PANEL_WIDTH * static_cast<double>(figures.size()));
  const std::string h = g(PANEL_HEIGHT);
  std::string out = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + w + "\" height=\"" + h + "\" viewBox=\"0 0 " +
                    w + " " + h + "\"><rect width=\"" + w + "\" height=\"" + h + "\" fill=\"#ffffff\"/>";
  for (std::size_t i = 0; i < figures.size(); ++i)
    write_panel(out, figures[i], PANEL_WIDTH * static_cast<double>(i));
  out += "</svg>";
  return out;
}

}  // namespace quarvel
