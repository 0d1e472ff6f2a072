/*
 * Checks how pasted text turns into a composition, or into a message that quotes what could not be
 * read. Accepted input may have one oxide per line, name and number pairs in a row, a line of
 * names above a line of numbers, or bare numbers in the fixed row order. Each case runs the parser
 * once and compares the whole composition or the whole message.
 */
#include "core/instruments/pasted_composition.h"

#include <gtest/gtest.h>

namespace quarvel {
namespace {

Composition with(std::initializer_list<std::pair<std::size_t, double>> values) {
  // Value-initialised, so oxides that a case does not name keep their default, and comparing whole
  // compositions also shows that the parser left them alone.
  Composition c{};
  for (const auto& [index, value] : values) c[index] = value;
  return c;
}

TEST(ParsePastedComposition, AcceptedLayouts) {
  struct Case {
    std::string text;
    Composition expected;
  };
  const Composition three = with({{SIO2, 50.1}, {TIO2, 1.2}, {AL2O3, 15.3}});
  // A comma separates after a name but is a decimal mark inside a number: "SiO2,50.1" and "50,1"
  // both give 50.1. Fe2O3 is added to FeOT as 0.89981 of its weight, so 8.0 and 2.0 give 9.79962.
  // Repeated names add up whatever their case, unknown names such as NiO or "SiO2:" go to Other,
  // and Total is dropped.
  const std::vector<Case> cases = {
      {"SiO2 50.1\nTiO2 1,2\n", with({{SIO2, 50.1}, {TIO2, 1.2}})},
      {"SiO2 50.1 TiO2 1,2", with({{SIO2, 50.1}, {TIO2, 1.2}})},
      {"SiO2\t50.1\r\nTiO2\t1.2\r\n", with({{SIO2, 50.1}, {TIO2, 1.2}})},
      {"SiO2,50.1", with({{SIO2, 50.1}})},
      {"SiO2;50.1;;MgO; 3", with({{SIO2, 50.1}, {MGO, 3.0}})},
      {"50.1\n1.2\n15.3", three},
      {"50,1", with({{SIO2, 50.1}})},
      {"SiO2 TiO2 Al2O3\n50.1 1.2 15.3", three},
      {"FeO 8.0\nFe2O3 2.0", with({{FEOT, 8.0 + 2.0 * 0.89981}})},
      {"NiO 0.3\nOther 0.1\nTotal 99.2\nsio2 1\nSiO2 2", with({{OTHER, 0.4}, {SIO2, 3.0}})},
      {"SiO2: 50.1", with({{OTHER, 50.1}})},
      {" mgo  4 \n\n", with({{MGO, 4.0}})},
  };
  for (const Case& c : cases) {
    const auto result = parse_pasted_composition(c.text);
    ASSERT_TRUE(result.ok()) << c.text << ": " << result.error();
    EXPECT_EQ(*result, c.expected) << c.text;
  }
}

TEST(ParsePastedComposition, Messages) {
  struct Case {
    std::string text;
    std::string message;
  };
  // The quoted part is what remains once the readable pairs are taken: "SiO2 1 2 MgO" uses up
  // "SiO2 1" and reports "2 MgO". Under a line of names only the bad token is quoted. "inf" is
  // refused although the standard number parsers accept it.
  const std::vector<Case> cases = {
      {" \n\t\n", "Nothing to read: paste one oxide per line."},
      {"1 2 3 4 5 6 7 8 9 10 11 12 13 14 15",
       "15 numbers, but there are only 14 rows (SiO2, TiO2, Al2O3, Cr2O3, FeOT, MnO, MgO, CaO, Na2O, K2O, "
       "P2O5, Other, H2O, CO2)."},
      {"SiO2,50,1", "\"1\" is not an oxide name followed by a number."},
      {"50.1,1.2,15.3", "\"50.1,1.2,15.3\" is not an oxide name followed by a number."},
      {"SiO2 TiO2 Al2O3\n50.1 x 15.3", "\"x\" is not a number."},
      {"SiO2 x", "\"SiO2 x\" is not an oxide name followed by a number."},
      {"SiO2 1 2 MgO", "\"2 MgO\" is not an oxide name followed by a number."},
      {"SiO2 inf", "\"SiO2 inf\" is not an oxide name followed by a number."},
  };
  for (const Case& c : cases) {
    const auto result = parse_pasted_composition(c.text);
    ASSERT_FALSE(result.ok()) << c.text;
    EXPECT_EQ(result.error(), c.message) << c.text;
  }
}

}  // namespace
}  // namespace quarvel
