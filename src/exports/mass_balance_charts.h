#pragma once
// Figures of the Mass balance page: the oxide residuals of the fit that feeds
// restoration, the Fe deficit histogram and mode scatter of the Monte Carlo
// draws, and the draws as CSV.
#include <string>
#include <vector>

#include "core/balance/monte_carlo.h"
#include "core/balance/project.h"
#include "exports/figure.h"

namespace quarvel {

// One oxide of the residual chart: calculated minus loaded, in wt.%.
struct ResidualRow {
  std::string oxide;
  double residual = 0.0;
  bool fitted = false;
};

struct HistogramBar {
  double centre = 0.0;
  double count = 0.0;
  double width = 0.0;
  Rgb colour;
};

// Thirty equal bins from the smallest to the largest value (the largest in the
// last bin); none when there are no values or they are all equal. Values that
// are not numbers are not counted.
std::vector<HistogramBar> histogram_bars(const std::vector<double>& values, Rgb colour);

// Bars of the rows whose fitted flag equals `fitted`, at the row's position.
FigureSeries residual_series(const std::vector<ResidualRow>& rows, bool fitted, Rgb colour);

std::string residuals_figure_svg(const std::vector<ResidualRow>& rows, const Project& project,
                                 const std::vector<std::string>& categories, Rgb not_fitted_colour,
                                 Rgb fitted_colour);

// The histogram panel, and with more than one phase the scatter of the modes
// of phases `a` and `b` beside it.
std::string monte_carlo_figure_svg(const McResult& mc, Rgb histogram_colour, Rgb scatter_colour,
                                   std::size_t phase_count, std::size_t a, std::size_t b);

// One line per feasible draw: its Fe deficit and every phase's mode in wt.%.
std::string monte_carlo_draws_csv(const McResult& mc);

}  // namespace quarvel
