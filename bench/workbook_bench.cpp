// Writing the workbook of a project with 5,000 analyses, phase means built
// from them, images and standards, evaluated without Monte Carlo.
#include <benchmark/benchmark.h>

#include <cmath>

#include "core/balance/evaluation.h"
#include "document/add_records.h"
#include "document/phase_means.h"
#include "exports/workbook.h"

namespace quarvel {
namespace {

// Everything is derived from the index, so the same count gives the same document. At 5,000
// analyses there are 10 groups of 5 samples with 100 analyses each; i = 1234 falls in G2,
// Charge_12.
Doc large_document(std::size_t analyses) {
  Doc doc;
  doc.project = default_project();
  doc.project.charge.materials[0].comp =
      composition_from_pairs({{"SiO2", 50.4}, {"MgO", 20.4}, {"FeOT", 11.2}, {"CaO", 9.0}, {"Al2O3", 9.0}});
  std::vector<Spot> spots;
  for (std::size_t i = 0; i < analyses; ++i) {
    Spot s;
    s.group = "G" + std::to_string(i / 500);
    s.sample = "Charge_" + std::to_string(i / 100);
    s.no = static_cast<std::uint32_t>(i);
    // Stays within 0.3 either way. The first two compositions take from one oxide what they add to
    // SiO2, so their totals hold still (99.73 for the first), while the third varies around 99.62.
    const double jitter = std::sin(static_cast<double>(i)) * 0.3;
    switch (i % 3) {
      case 0:
        s.oxides = {{"SiO2", 40.8 + jitter}, {"MgO", 48.9 - jitter}, {"FeO", 9.6}, {"NiO", 0.3}, {"MnO", 0.13}};
        break;
      case 1:
        s.oxides = {{"SiO2", 51.2 + jitter}, {"MgO", 17.1}, {"FeO", 3.3}, {"CaO", 21.0 - jitter}, {"Al2O3", 4.1},
                    {"Na2O", 0.4}, {"TiO2", 0.6}, {"Cr2O3", 0.9}};
        break;
      default:
        s.oxides = {{"SiO2", 52.0 + jitter}, {"MgO", 8.0}, {"FeO", 9.9}, {"CaO", 10.2}, {"Al2O3", 16.0},
                    {"Na2O", 2.9}, {"K2O", 0.6}, {"Cl", 0.02}};
    }
    s.total = 0;
    for (const auto& [name, value] : s.oxides) s.total += value;
    s.stage = std::array<double, 3>{10.0 + 0.001 * static_cast<double>(i % 100), 20.0, 11.0};
    s.time = "2026/01/15 10:00:00";
    spots.push_back(std::move(s));
  }
  add_analyses(doc, std::move(spots));
  // The labels go by index, so they fit the compositions above only while add_analyses keeps the
  // order and drops nothing.
  for (std::size_t i = 0; i < doc.spots.size(); ++i) {
    auto& row = doc.spots[i];
    row.phase = i % 3 == 0 ? "Olivine" : (i % 3 == 1 ? "Clinopyroxene" : "Silicate glass/melt");
    row.include = i % 10 != 0;
    // Twenty rows of 5,000 become standards, replacing the phase just set. Multiples of 250 are
    // also multiples of 10, so these rows are already excluded.
    if (i % 250 == 0) {
      row.phase = "Standard";
      row.population = "VG-2";
    }
  }
  std::vector<Image> images;
  for (int k = 0; k < 4; ++k) {
    Image img;
    img.name = "BSE_" + std::to_string(k);
    img.path = "/data/" + img.name + ".tif";
    img.mag = 200.0 * (k + 1);
    img.pixel_um = 0.5;
    img.full = {1280, 960};
    img.stage = {10.0 + 0.02 * k, 20.0};
    img.time = "2026/01/15 09:50:00";
    images.push_back(img);
  }
  add_images(doc, std::move(images));
  // Must follow the labelling loop, because the means are built from the rows as they stand now.
  build_phase_means(doc.project, doc.spots);
  return doc;
}

// The document and its evaluation are made before the loop, so only the writing is timed. The
// counter shows the size from the last round, or 0 if that round failed.
void BM_WriteWorkbook5000(benchmark::State& state) {
  const Doc doc = large_document(5000);
  const ProjectEvaluation evaluation = evaluate_project(doc.project, false);
  std::size_t size = 0;
  for (auto _ : state) {
    auto bytes = write_workbook(doc, evaluation);
    if (!bytes) state.SkipWithError(bytes.error().c_str());
    size = bytes ? bytes->size() : 0;
    benchmark::DoNotOptimize(size);
  }
  state.counters["bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_WriteWorkbook5000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quarvel
