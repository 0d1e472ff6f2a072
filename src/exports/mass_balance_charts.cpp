/*
 * Turns mass balance results into SVG and CSV text. The two chart functions fill Figure values and
 * pass them to render_figure_svg: the residual chart puts two bar series on one x axis, while the
 * Monte Carlo chart bins the deficit samples first and can add a scatter panel. The CSV writer
 * uses no figure and walks the samples draw by draw. Mode samples are multiplied by 100 on their
 * way to either output, so they must arrive as fractions.
 */
#include "exports/mass_balance_charts.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/text.h"

namespace quarvel {
namespace {

constexpr std::size_t HISTOGRAM_BINS = 30;
constexpr std::size_t SCATTER_POINTS = 3000;

// Quoting the whole cell keeps a comma in a phase name from splitting the column, and a double
// quote in the name becomes an apostrophe so that it cannot end the cell early.
std::string csv_phase_cell(const std::string& name) {
  std::string cell = name;
  std::replace(cell.begin(), cell.end(), '"', '\'');
  return "\"" + cell + " mode (wt.%)\"";
}

}  // namespace

std::vector<HistogramBar> histogram_bars(const std::vector<double>& values, Rgb colour) {
  double lo = std::numeric_limits<double>::infinity();
  double hi = -std::numeric_limits<double>::infinity();
  for (const double v : values) {
    if (std::isnan(v)) continue;
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  // An empty list leaves both limits at their starting infinities and an infinite value makes one
  // of them infinite, so either case yields no bars and w is not computed from them.
  if (!std::isfinite(lo) || !std::isfinite(hi) || hi <= lo) return {};

  const double w = (hi - lo) / static_cast<double>(HISTOGRAM_BINS);
  std::vector<double> counts(HISTOGRAM_BINS, 0.0);
  for (const double v : values) {
    if (std::isnan(v)) continue;
    const double bin = std::floor((v - lo) / w);
    // With values from 0 to 30, w is 1: 12.4 is counted in bin 12, whose bar is centred on 12.5,
    // while 30 computes as bin 30 and is brought back to 29, the last entry of counts.
    counts[std::min(static_cast<std::size_t>(std::max(bin, 0.0)), HISTOGRAM_BINS - 1)] += 1.0;
  }
  std::vector<HistogramBar> bars;
  bars.reserve(HISTOGRAM_BINS);
  for (std::size_t j = 0; j < HISTOGRAM_BINS; ++j)
    bars.push_back({lo + (static_cast<double>(j) + 0.5) * w, counts[j], w, colour});
  return bars;
}

FigureSeries residual_series(const std::vector<ResidualRow>& rows, bool fitted, Rgb colour) {
  FigureSeries series{SeriesKind::Bars, 0.6, fitted ? "fitted" : "not fitted", {}, colour};
  // x is the index in the full row list, not among the matching rows, so the two series interleave
  // and both line up with the categories: flags true, false, true put fitted bars at 0 and 2 and
  // the other bar at 1.
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (rows[i].fitted == fitted) series.points.emplace_back(static_cast<double>(i), rows[i].residual);
  return series;
}

std::string residuals_figure_svg(const std::vector<ResidualRow>& rows, const Project& project,
                                 const std::vector<std::string>& categories, Rgb not_fitted_colour,
                                 Rgb fitted_colour) {
  Figure figure;
  figure.title = "Oxide residuals (" + std::string(fit_kind_label(project.source)) + ")";
  figure.y_label = "Calculated - loaded (wt.%)";
  figure.x_categories = categories;
  figure.series.push_back(residual_series(rows, true, fitted_colour));
  figure.series.push_back(residual_series(rows, false, not_fitted_colour));
  return render_figure_svg({figure});
}

std::string monte_carlo_figure_svg(const McResult& mc, Rgb histogram_colour, Rgb scatter_colour,
                                   std::size_t phase_count, std::size_t a, std::size_t b) {
  std::vector<Figure> figures;

  Figure histogram;
  histogram.title = "Fe deficit over the Monte Carlo draws";
  histogram.x_label = "Fe deficit (% of initial Fe); lines: 2.5 %, median, 97.5 %";
  histogram.y_label = "Draws";
  const std::vector<HistogramBar> bars = histogram_bars(mc.deficit_samples, histogram_colour);
  // Neighbouring centres lie one bin apart, which gives the bar width; without bars the series has
  // no points and the 1.0 draws nothing.
  FigureSeries counts{SeriesKind::Bars, bars.size() >= 2 ? bars[1].centre - bars[0].centre : 1.0, "", {},
                      histogram_colour};
  for (const auto& bar : bars) counts.points.emplace_back(bar.centre, bar.count);
  histogram.series.push_back(std::move(counts));
  histogram.v_lines = {mc.deficit.p2_5, mc.deficit.median, mc.deficit.p97_5};
  figures.push_back(std::move(histogram));

  if (phase_count > 1) {
    const auto name = [&](std::size_t i) { return i < mc.phase_names.size() ? mc.phase_names[i] : std::string(); };
    // Used when a phase index lies beyond the samples: n becomes 0, and the panel is still added
    // but without points.
    static const std::vector<double> none;
    const auto& modes_a = a < mc.mode_samples.size() ? mc.mode_samples[a] : none;
    const auto& modes_b = b < mc.mode_samples.size() ? mc.mode_samples[b] : none;
    Figure scatter;
    scatter.title = "Phase modes against each other";
    scatter.x_label = name(a) + " (wt.%)";
    scatter.y_label = name(b) + " (wt.%)";
    FigureSeries points{SeriesKind::Points, 1.6, "", {}, scatter_colour};
    // Entry i of both lists forms one point, so the shorter list sets the limit, and beyond 3000
    // draws just the first 3000 are plotted.
    const std::size_t n = std::min({modes_a.size(), modes_b.size(), SCATTER_POINTS});
    points.points.reserve(n);
    for (std::size_t i = 0; i < n; ++i) points.points.emplace_back(modes_a[i] * 100.0, modes_b[i] * 100.0);
    scatter.series.push_back(std::move(points));
    figures.push_back(std::move(scatter));
  }
  return render_figure_svg(figures);
}

std::string monte_carlo_draws_csv(const McResult& mc) {
  std::string out = "draw,Fe deficit (%),";
  for (std::size_t p = 0; p < mc.phase_names.size(); ++p) {
    if (p > 0) out += ',';
    out += csv_phase_cell(mc.phase_names[p]);
  }
  out += '\n';
  for (std::size_t k = 0; k < mc.deficit_samples.size(); ++k) {
    out += std::to_string(k + 1);
    out += ',';
    out += fmt_fixed(mc.deficit_samples[k], 6);
    out += ',';
    for (std::size_t p = 0; p < mc.phase_names.size(); ++p) {
      if (p > 0) out += ',';
      // A missing sample leaves its cell empty; the comma is already written, so the later columns
      // keep their place.
      if (p < mc.mode_samples.size() && k < mc.mode_samples[p].size())
        out += fmt_fixed(mc.mode_samples[p][k] * 100.0, 6);
    }
    out += '\n';
  }
  return out;
}

}  // namespace quarvel
