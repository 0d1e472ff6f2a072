#pragma once
// Small sets of analysis rows for the tests of the Analyses page's actions,
// windows and chart.
#include <cstdint>
#include <string>
#include <vector>

#include "document/doc.h"

namespace quarvel::testing {

inline SpotRow named_analysis(std::string sample, std::uint32_t no, std::string phase,
                            std::vector<OxidePair> oxides, double total = 100.0) {
  SpotRow row;
  row.spot.sample = std::move(sample);
  row.spot.no = no;
  row.spot.oxides = std::move(oxides);
  row.spot.total = total;
  row.phase = std::move(phase);
  row.include = true;
  return row;
}

// Five ticked olivines of sample "ol"; the fifth (row 4) is far low in MgO
// and so marked as an outlier of its phase.
inline std::vector<SpotRow> olivines_with_outlier() {
  std::vector<SpotRow> rows;
  const double mgo[] = {49.0, 49.1, 48.9, 49.0, 30.0};
  for (std::uint32_t i = 0; i < 5; ++i)
    rows.push_back(named_analysis("ol", i + 1, "Olivine", {{"SiO2", 40.8}, {"MgO", mgo[i]}, {"FeO", 9.6}}));
  return rows;
}

}  // namespace quarvel::testing
