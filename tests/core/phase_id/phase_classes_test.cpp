/*
 * Pins the table of phase classes and the functions that read it: exact lookup by name, the
 * verdict on an analysis total, and the check for melt names. The table is also walked directly,
 * so its size, distinct names and category counts are checked apart from the lookup. The verdict
 * on a total depends on the class name first and on the number second.
 */
#include "core/phase_id/phase_classes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>

namespace quarvel {
namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

TEST(PhaseClasses, TableOrderAndCategories) {
  ASSERT_EQ(PHASE_CLASSES.size(), 31u);
  EXPECT_EQ(PHASE_CLASSES.front().name, "Olivine");
  EXPECT_EQ(PHASE_CLASSES[7].name, "Chromite/Cr-spinel");
  EXPECT_EQ(PHASE_CLASSES[20].name, "Silicate glass/melt");
  EXPECT_EQ(PHASE_CLASSES.back().name, "Unidentified");

  std::set<std::string_view> names;
  // Indexed by the numeric value of the category, so the five slots need enumerators 0 to 4. The
  // expected counts 14 + 4 + 3 + 9 + 1 add up to the 31 rows, so a new row changes one of them and
  // both checks for 31.
  int per_category[5] = {};
  for (const PhaseClass& row : PHASE_CLASSES) {
    names.insert(row.name);
    ++per_category[static_cast<int>(row.category)];
  }
  EXPECT_EQ(names.size(), 31u) << "class names must be distinct";
  EXPECT_EQ(per_category[0], 14);  // Olivine .. Nepheline
  EXPECT_EQ(per_category[1], 4);   // Amphibole, Biotite group, White mica, Apatite
  EXPECT_EQ(per_category[2], 3);   // Calcite, Dolomite group, Carbonate melt
  EXPECT_EQ(per_category[3], 9);
  EXPECT_EQ(per_category[4], 1);

  EXPECT_EQ(find_phase_class("Carbonate melt")->category, PhaseCategory::Carbonate);
  EXPECT_EQ(find_phase_class("Apatite")->category, PhaseCategory::Hydrous);
  EXPECT_EQ(find_phase_class("Nepheline")->category, PhaseCategory::Anhydrous);
  EXPECT_FALSE(find_phase_class("olivine"));
  EXPECT_FALSE(find_phase_class("Olivine "));
  EXPECT_FALSE(find_phase_class("Oliv"));
}

TEST(PhaseClasses, EveryClassIsFoundByItsNameAndOnlyByIt) {
  for (const PhaseClass& row : PHASE_CLASSES) {
    const auto found = find_phase_class(row.name);
    ASSERT_TRUE(found) << row.name;
    EXPECT_EQ(found->name, row.name);
    EXPECT_EQ(found->category, row.category);
    // The same length with one letter changed, and one letter more or less.
    std::string changed(row.name);
    // A last letter x becomes y, so the changed name differs from the row's name whatever it ends
    // in.
    changed.back() = changed.back() == 'x' ? 'y' : 'x';
    EXPECT_FALSE(find_phase_class(changed)) << changed;
    EXPECT_FALSE(find_phase_class(std::string(row.name) + "s"));
    EXPECT_FALSE(find_phase_class(row.name.substr(1)));
  }
  EXPECT_FALSE(find_phase_class(""));
  EXPECT_FALSE(find_phase_class(std::string(200, 'a')));
}

TEST(PhaseClasses, TotalRule) {
  struct Case {
    std::string name;
    double total;
    TotalVerdict expected;
  };
  // Both ends of 98.5-101.5 belong to the range, and nextafter gives the largest double below
  // 98.5, so no tolerance is allowed. NaN is out of range for Olivine but leaves Custom phase at
  // NoTotalRule: the class is decided before the number. Unidentified has a row in the table yet
  // gets NoClass, like a misspelt name.
  const Case cases[] = {
      {"Olivine", 98.5, TotalVerdict::TotalInRange},
      {"Olivine", 101.5, TotalVerdict::TotalInRange},
      {"Olivine", 100.0, TotalVerdict::TotalInRange},
      {"Olivine", 98.49, TotalVerdict::TotalOutOfRange},
      {"Olivine", 101.51, TotalVerdict::TotalOutOfRange},
      {"Olivine", NaN, TotalVerdict::TotalOutOfRange},
      {"Nepheline", std::nextafter(98.5, 0.0), TotalVerdict::TotalOutOfRange},
      {"Amphibole", 95.0, TotalVerdict::NoTotalRule},
      {"Apatite", 100.0, TotalVerdict::NoTotalRule},
      {"Carbonate melt", 40.0, TotalVerdict::NoTotalRule},
      {"Standard", 100.0, TotalVerdict::NoTotalRule},
      {"Custom phase", NaN, TotalVerdict::NoTotalRule},
      {"Unidentified", 100.0, TotalVerdict::NoClass},
      {"olivine", 100.0, TotalVerdict::NoClass},
      {"Olivine ", 100.0, TotalVerdict::NoClass},
      {"", 100.0, TotalVerdict::NoClass},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(total_rule(c.name, c.total), c.expected) << "'" << c.name << "' " << c.total;
  }
}

TEST(PhaseClasses, MeltNames) {
  // The text melt may stand anywhere in the name, even inside remelted, but its case must match.
  for (const char* name : {"Silicate glass/melt", "Volatile-rich silicate melt", "Carbonate melt", "remelted glass"}) {
    EXPECT_TRUE(is_melt_name(name)) << name;
  }
  for (const char* name : {"Melt", "Silicate glass", "mel", ""}) EXPECT_FALSE(is_melt_name(name)) << name;

  int table_melts = 0;
  for (const PhaseClass& row : PHASE_CLASSES) table_melts += is_melt_name(row.name) ? 1 : 0;
  EXPECT_EQ(table_melts, 3);
}

}  // namespace
}  // namespace quarvel
