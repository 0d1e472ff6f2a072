/*
 * Lays out one fit as a grid in which inputs are plain numbers and everything derived from them is
 * a formula. Phase yields and compositions are written first. The calculated bulk, the residuals,
 * the totals and the Fe deficit then refer to those cells by address. Each formula is stored with
 * a value computed here by the same arithmetic, so a change to a formula needs the same change to
 * its stored value. Row constants are zero-based, while the addresses inside formulas are
 * one-based.
 */
#include "exports/audit_sheet.h"

#include <string_view>

namespace quarvel {

// Two letters reach as far as index 701, which is ZZ. Index 26 gives 'A' + 1 - 1 and 'A' + 0,
// hence AA.
std::string column_letters(std::uint16_t index) {
  if (index < 26) return std::string(1, static_cast<char>('A' + index));
  return std::string(1, static_cast<char>('A' + index / 26 - 1)) + static_cast<char>('A' + index % 26);
}

namespace {

constexpr std::uint32_t TITLE_ROW = 0;
constexpr std::uint32_t HEADER_ROW = 1;
constexpr std::uint32_t YIELD_ROW = 2;
// The 14 components fill zero-based rows 3 to 16, sheet rows 4 to 17, so TOTAL_ROW falls directly
// below them.
constexpr std::uint32_t FIRST_COMPONENT_ROW = 3;
constexpr std::uint32_t TOTAL_ROW = 17;
constexpr std::uint32_t DEFICIT_ROW = 19;
constexpr int FEOT_SHEET_ROW = static_cast<int>(FEOT) + 4;  // one-based row of FeOT

std::string row_text(int one_based_row) { return std::to_string(one_based_row); }

}  // namespace

XlsxStatus write_audit_sheet(XlsxWorkbook& book, const FitRecord& fit) {
  auto added = book.add_sheet("Audit");
  if (!added) return Error{added.error()};
  const XlsxSheet sheet = *added;
  // The names set the number of phases, and yields and compositions are indexed up to the same
  // count without a check, so both must be at least as long. Three phases take columns B to D,
  // followed by target E, calculated F, difference G and fitted H.
  const std::size_t n = fit.names.size();
  const auto phase_col = [](std::size_t j) { return static_cast<std::uint16_t>(j + 1); };
  const auto target_col = static_cast<std::uint16_t>(n + 1);
  const auto calc_col = static_cast<std::uint16_t>(n + 2);
  const auto diff_col = static_cast<std::uint16_t>(n + 3);
  const auto fitted_col = static_cast<std::uint16_t>(n + 4);
  const std::string b = column_letters(1);
  const std::string lp = column_letters(static_cast<std::uint16_t>(n));
  const std::string lt = column_letters(target_col);
  const std::string lc = column_letters(calc_col);

  const std::string title = std::string(fit_kind_label(fit.kind)) + ": " + (fit.dry_basis ? "dry" : "wet") +
                            " basis. Live formulas: edit a yield or a composition and the rest follows.";
  QUARVEL_XLSX_TRY(book.write_text(sheet, TITLE_ROW, 0, title));

  QUARVEL_XLSX_TRY(book.write_text(sheet, HEADER_ROW, 0, "Component", true));
  for (std::size_t j = 0; j < n; ++j) QUARVEL_XLSX_TRY(book.write_text(sheet, HEADER_ROW, phase_col(j), fit.names[j], true));
  QUARVEL_XLSX_TRY(book.write_text(sheet, HEADER_ROW, target_col, "Target (loaded)", true));
  QUARVEL_XLSX_TRY(book.write_text(sheet, HEADER_ROW, calc_col, "Calculated", true));
  QUARVEL_XLSX_TRY(book.write_text(sheet, HEADER_ROW, diff_col, "Calculated - target", true));
  QUARVEL_XLSX_TRY(book.write_text(sheet, HEADER_ROW, fitted_col, "Fitted", true));

  QUARVEL_XLSX_TRY(book.write_text(sheet, YIELD_ROW, 0, "Yield y (g per g initial)", true));
  double sum_of_yields = 0.0;
  for (std::size_t j = 0; j < n; ++j) {
    QUARVEL_XLSX_TRY(book.write_number(sheet, YIELD_ROW, phase_col(j), fit.yields[j]));
    sum_of_yields += fit.yields[j];
  }
  QUARVEL_XLSX_TRY(book.write_formula(sheet, YIELD_ROW, target_col, "=SUM(" + b + "3:" + lp + "3)", sum_of_yields));
  QUARVEL_XLSX_TRY(book.write_text(sheet, YIELD_ROW, calc_col, "sum of yields"));

  Composition calculated{};
  for (std::size_t i = 0; i < N_COMPONENTS; ++i) {
    const auto row = static_cast<std::uint32_t>(FIRST_COMPONENT_ROW + i);
    const std::string r = row_text(static_cast<int>(row) + 1);
    QUARVEL_XLSX_TRY(book.write_text(sheet, row, 0, COMPONENTS[i]));
    for (std::size_t j = 0; j < n; ++j) QUARVEL_XLSX_TRY(book.write_number(sheet, row, phase_col(j), fit.compositions[j][i]));
    QUARVEL_XLSX_TRY(book.write_number(sheet, row, target_col, fit.target[i]));
    double value = 0.0;
    for (std::size_t j = 0; j < n; ++j) value += fit.yields[j] * fit.compositions[j][i];
    calculated[i] = value;
    // The yield row is addressed with $ so that copying the formula to another row still
    // multiplies by the yields. With three phases the first component gets
    // =SUMPRODUCT($B$3:$D$3,B4:D4).
    QUARVEL_XLSX_TRY(book.write_formula(sheet, row, calc_col,
                                   "=SUMPRODUCT($" + b + "$3:$" + lp + "$3," + b + r + ":" + lp + r + ")", value));
    QUARVEL_XLSX_TRY(book.write_formula(sheet, row, diff_col, "=" + lc + r + "-" + lt + r, value - fit.target[i]));
    QUARVEL_XLSX_TRY(book.write_text(sheet, row, fitted_col, fit.fitted[i] ? "yes" : "no"));
  }

  QUARVEL_XLSX_TRY(book.write_text(sheet, TOTAL_ROW, 0, "Total", true));
  // The literal rows 4 and 17 must follow FIRST_COMPONENT_ROW and the number of components. The
  // total itself stands in sheet row 18, outside its own sum.
  const auto column_total = [&](std::uint16_t col, double cached) {
    const std::string l = column_letters(col);
    return book.write_formula(sheet, TOTAL_ROW, col, "=SUM(" + l + "4:" + l + "17)", cached);
  };
  double calculated_total = 0.0;
  for (std::size_t j = 0; j < n; ++j) {
    const double phase_total = composition_total(fit.compositions[j]);
    QUARVEL_XLSX_TRY(column_total(phase_col(j), phase_total));
    // Weighting each phase total by its yield gives the sum of the calculated column without
    // adding up its cells.
    calculated_total += fit.yields[j] * phase_total;
  }
  QUARVEL_XLSX_TRY(column_total(target_col, composition_total(fit.target)));
  QUARVEL_XLSX_TRY(column_total(calc_col, calculated_total));

  const double target_feot = fit.target[FEOT];
  // The sign is the reverse of the difference column: a positive deficit means the phases hold
  // less Fe than the target. Target 10 and calculated 9.5 give D = 0.5, or 5 %.
  const double deficit = target_feot - calculated[FEOT];
  const std::string t8 = lt + row_text(FEOT_SHEET_ROW);
  const std::string c8 = lc + row_text(FEOT_SHEET_ROW);
  QUARVEL_XLSX_TRY(book.write_text(sheet, DEFICIT_ROW, 0, "Fe deficit D (g FeO eq. per 100 g initial)"));
  QUARVEL_XLSX_TRY(book.write_formula(sheet, DEFICIT_ROW, 1, "=" + t8 + "-" + c8, deficit));
  QUARVEL_XLSX_TRY(book.write_text(sheet, DEFICIT_ROW + 1, 0, "Fe deficit (% of initial Fe)"));
  // A target without Fe would divide by zero, so both the formula and its stored value give 0
  // there.
  QUARVEL_XLSX_TRY(book.write_formula(sheet, DEFICIT_ROW + 1, 1,
                                 "=IF(" + t8 + "=0,0,100*(" + t8 + "-" + c8 + ")/" + t8 + ")",
                                 target_feot == 0.0 ? 0.0 : 100.0 * deficit / target_feot));
  QUARVEL_XLSX_TRY(book.write_text(sheet, DEFICIT_ROW + 2, 0, "Fe deficit (g Fe per 100 g initial)"));
  // The ratio of the molar masses of Fe and FeO turns grams of FeO into grams of Fe, about 0.777 g
  // for each gram.
  QUARVEL_XLSX_TRY(book.write_formula(sheet, DEFICIT_ROW + 2, 1, "=(" + t8 + "-" + c8 + ")*55.845/71.844",
                                 deficit * 55.845 / 71.844));
  return book.set_column_width(sheet, 0, AUDIT_COLUMN_A_WIDTH);
}

}  // namespace quarvel
