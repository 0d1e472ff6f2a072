/*
 * Checks the Audit sheet, which lays out a mass-balance fit as live spreadsheet formulas with
 * cached results. A fit record is written into a workbook, saved to bytes and read back, and the
 * tests look at the cells that return. One group of checks pins texts, formulas and styles;
 * another recomputes the cached numbers from the stored inputs. Cells are addressed from zero here
 * but from one in formulas, so at(2, 4) is E3.
 */
#include "exports/audit_sheet.h"

#include <gtest/gtest.h>

#include "xlsx_read.h"

namespace quarvel {
namespace {

using testing::CellKind;
using testing::read_workbook;
using testing::ReadSheet;

// There is no zero digit in this scheme: after Z (25) comes AA (26), and 51 = 26 + 25 gives AZ.
TEST(ColumnLetters, OneAndTwoLetters) {
  EXPECT_EQ(column_letters(0), "A");
  EXPECT_EQ(column_letters(25), "Z");
  EXPECT_EQ(column_letters(26), "AA");
  EXPECT_EQ(column_letters(51), "AZ");
  EXPECT_EQ(column_letters(52), "BA");
}

FitRecord three_phase_fit() {
  FitRecord fit;
  fit.kind = FitKind::Dry;
  fit.dry_basis = true;
  fit.names = {"Olivine", "Clinopyroxene", "Silicate glass/melt"};
  // 0.1 + 0.2 is 0.30000000000000004 in double, so a yield rounded on its way through the file
  // would fail the exact comparison.
  fit.yields = {0.1 + 0.2, 0.25, 0.4500000000000001};
  fit.compositions = {
      Composition{40.1, 0.01, 0.05, 0.02, 9.7, 0.13, 49.8, 0.3, 0, 0, 0, 0, 0, 0},
      Composition{51.3, 0.6, 4.1, 0.9, 3.3, 0.1, 17.2, 21.9, 0.4, 0.01, 0, 0, 0, 0},
      Composition{50.9, 1.3, 15.7, 0.03, 6.1, 0.15, 8.2, 11.1, 3.1, 0.8, 0.2, 0.1, 2.1, 0},
  };
  fit.target = Composition{49.7, 0.75, 8.9, 0.25, 8.6, 0.14, 22.3, 10.3, 1.5, 0.35, 0.09, 0.05, 0.95, 0};
  fit.fitted.fill(true);
  fit.fitted[FEOT] = false;
  fit.fitted[OTHER] = false;
  return fit;
}

// An empty status means success; the message is read only when the expectation fails.
ReadSheet audit_of(const FitRecord& fit) {
  XlsxWorkbook book;
  auto status = write_audit_sheet(book, fit);
  EXPECT_FALSE(status) << status->message;
  auto bytes = book.save();
  EXPECT_TRUE(bytes.ok());
  const auto read = read_workbook(*bytes);
  EXPECT_EQ(read.names(), std::vector<std::string>{"Audit"});
  return read.sheets.at(0);
}

// With three phases, columns B to D hold the phases, E the target, F the calculated values and G
// the difference. The columns after the phases move with the number of phases.
TEST(AuditSheet, LayoutAndFormulasOfAThreePhaseFit) {
  const FitRecord fit = three_phase_fit();
  const ReadSheet s = audit_of(fit);
  EXPECT_EQ(s.str(0, 0), "Dry_MB: dry basis. Live formulas: edit a yield or a composition and the rest follows.");
  EXPECT_FALSE(s.at(0, 0)->bold);
  const std::vector<std::string> header = {"Component", "Olivine", "Clinopyroxene", "Silicate glass/melt",
                                           "Target (loaded)", "Calculated", "Calculated - target", "Fitted"};
  for (std::uint16_t c = 0; c < header.size(); ++c) {
    EXPECT_EQ(s.str(1, c), header[c]);
    EXPECT_TRUE(s.at(1, c)->bold);
  }
  EXPECT_EQ(s.str(2, 0), "Yield y (g per g initial)");
  EXPECT_TRUE(s.at(2, 0)->bold);
  EXPECT_EQ(s.at(2, 1)->number, 0.1 + 0.2);
  EXPECT_EQ(s.at(2, 4)->formula, "=SUM(B3:D3)");
  EXPECT_EQ(s.str(2, 5), "sum of yields");
  EXPECT_EQ(s.str(3, 0), "SiO2");
  EXPECT_EQ(s.str(7, 0), "FeOT");
  EXPECT_EQ(s.str(16, 0), "CO2");
  // The yield range is fixed with dollar signs while the composition range follows its row, so row
  // 17 still multiplies by the yields in row 3.
  EXPECT_EQ(s.at(3, 5)->formula, "=SUMPRODUCT($B$3:$D$3,B4:D4)");
  EXPECT_EQ(s.at(3, 6)->formula, "=F4-E4");
  EXPECT_EQ(s.at(16, 5)->formula, "=SUMPRODUCT($B$3:$D$3,B17:D17)");
  EXPECT_EQ(s.str(3, 7), "yes");
  EXPECT_EQ(s.str(7, 7), "no");
  EXPECT_EQ(s.str(17, 0), "Total");
  EXPECT_TRUE(s.at(17, 0)->bold);
  EXPECT_EQ(s.at(17, 1)->formula, "=SUM(B4:B17)");
  EXPECT_EQ(s.at(17, 5)->formula, "=SUM(F4:F17)");
  // The difference and Fitted columns have no total, and the row below the totals is left blank.
  EXPECT_EQ(s.at(17, 6), nullptr);
  EXPECT_EQ(s.at(17, 7), nullptr);
  EXPECT_EQ(s.at(18, 0), nullptr);
  EXPECT_EQ(s.str(19, 0), "Fe deficit D (g FeO eq. per 100 g initial)");
  // Row 8 is FeOT, so this is target minus calculated iron, the opposite sign of the difference
  // column.
  EXPECT_EQ(s.at(19, 1)->formula, "=E8-F8");
  EXPECT_EQ(s.str(20, 0), "Fe deficit (% of initial Fe)");
  EXPECT_EQ(s.at(20, 1)->formula, "=IF(E8=0,0,100*(E8-F8)/E8)");
  EXPECT_EQ(s.str(21, 0), "Fe deficit (g Fe per 100 g initial)");
  // 55.845 / 71.844 is the mass of Fe over that of FeO and turns grams of FeO into grams of iron.
  EXPECT_EQ(s.at(21, 1)->formula, "=(E8-F8)*55.845/71.844");
  EXPECT_NEAR(s.widths.at(0), 40.7, 0.1);
}

// The cached results are what the formulas give on the stored inputs, evaluated
// from the cells read back, left to right as a spreadsheet does.
TEST(AuditSheet, CachedResultsEqualTheFormulasOnTheStoredInputs) {
  const FitRecord fit = three_phase_fit();
  const ReadSheet s = audit_of(fit);
  const int n = 3;
  auto num = [&](std::uint32_t r, std::uint16_t c) {
    const auto* cell = s.at(r, c);
    EXPECT_NE(cell, nullptr) << r << "," << c;
    return cell == nullptr ? 0.0 : cell->number;
  };
  // Floating-point sums depend on order, and these comparisons are exact. The loops therefore
  // start at zero and add in the order the cells stand.
  double yields = 0;
  for (int j = 1; j <= n; ++j) yields += num(2, j);
  EXPECT_EQ(num(2, 4), yields);
  for (std::uint32_t r = 3; r < 17; ++r) {
    double calc = 0;
    for (int j = 1; j <= n; ++j) calc += num(2, j) * num(r, j);
    EXPECT_EQ(num(r, 5), calc) << r;
    EXPECT_EQ(num(r, 6), num(r, 5) - num(r, 4)) << r;
  }
  // Columns 1 to 4 are the three phases and the target, each summed down the rows as read back.
  for (int c = 1; c <= n + 1; ++c) {
    double total = 0;
    for (std::uint32_t r = 3; r < 17; ++r) total += num(r, c);
    EXPECT_EQ(num(17, c), total) << c;
  }
  // This expected total goes phase by phase instead, each yield times the composition total taken
  // from the record.
  double calc_total = 0;
  for (int j = 1; j <= n; ++j) calc_total += fit.yields[j - 1] * composition_total(fit.compositions[j - 1]);
  EXPECT_EQ(num(17, 5), calc_total);
  const double d = num(7, 4) - num(7, 5);
  // The deficit is formed first and then scaled from left to right, as the formulas do, to match
  // to the last bit.
  EXPECT_EQ(num(19, 1), d);
  EXPECT_EQ(num(20, 1), 100 * d / num(7, 4));
  EXPECT_EQ(num(21, 1), d * 55.845 / 71.844);
}

// With one phase the target moves to column C and the calculated values to D, and the ranges
// shrink to a single cell. The target has no iron, so the percentage would be 0 / 0 without the
// IF; its cached result must be 0.
TEST(AuditSheet, OnePhaseWetFitWithoutIron) {
  FitRecord fit;
  fit.kind = FitKind::Wet;
  fit.dry_basis = false;
  fit.names = {"Glass"};
  fit.yields = {1.0};
  fit.compositions = {Composition{60, 0, 20, 0, 0, 0, 5, 5, 5, 5, 0, 0, 0, 0}};
  fit.target = fit.compositions[0];
  const ReadSheet s = audit_of(fit);
  EXPECT_EQ(s.str(0, 0), "Wet_MB: wet basis. Live formulas: edit a yield or a composition and the rest follows.");
  EXPECT_EQ(s.at(2, 2)->formula, "=SUM(B3:B3)");
  EXPECT_EQ(s.at(3, 3)->formula, "=SUMPRODUCT($B$3:$B$3,B4:B4)");
  EXPECT_EQ(s.at(20, 1)->formula, "=IF(C8=0,0,100*(C8-D8)/C8)");
  EXPECT_EQ(s.at(20, 1)->kind, CellKind::Formula);
  EXPECT_EQ(s.at(20, 1)->number, 0.0);
}

// Only the part before the colon comes from the kind. The basis comes from dry_basis, which stays
// true here.
TEST(AuditSheet, ClosedFitTitleUsesItsLabel) {
  FitRecord fit = three_phase_fit();
  fit.kind = FitKind::ClosedFe;
  EXPECT_EQ(audit_of(fit).str(0, 0),
            "Closed, Fe included: dry basis. Live formulas: edit a yield or a composition and the rest follows.");
}

}  // namespace
}  // namespace quarvel
