// Reading and writing a large project document: 20,000 imported analyses, a
// few hundred phase analyses and images, about 10 MB of pretty text.
#include <benchmark/benchmark.h>

#include <string>

#include "document/doc_json.h"

namespace quarvel {
namespace {

// Every value follows from the loop index, with no random numbers, so each run reads and writes
// the same text. Row 1234, for example, is group RUN2, sample RUN_49_QNT, number 10.
Doc large_doc(int spot_count) {
  Doc doc;
  doc.project = default_project();
  const char* oxides[] = {"SiO2", "TiO2", "Al2O3", "Cr2O3", "FeO", "MnO", "MgO",
                          "CaO",  "Na2O", "K2O",   "P2O5",  "NiO", "ZnO"};
  for (int i = 0; i < spot_count; ++i) {
    SpotRow row;
    row.spot.group = "RUN" + std::to_string(i / 500);
    row.spot.sample = "RUN_" + std::to_string(i / 25) + "_QNT";
    row.spot.no = static_cast<std::uint32_t>(i % 25 + 1);
    double total = 0.0;
    for (int k = 0; k < 13; ++k) {
      // The long fractions and the small drift with i keep the numbers from being short or
      // repeated, which would make them cheaper to print and parse.
      const double v = (k + 1) * 1.2345678901 + i * 1e-4;
      row.spot.oxides.emplace_back(oxides[k], v);
      total += v;
    }
    row.spot.total = total;
    row.spot.comment = "ol rim";
    row.spot.stage = std::array<double, 3>{10.0 + i * 1e-3, 20.0 - i * 1e-3, 11.0};
    row.spot.time = "2026/01/15 10:01:00";
    row.spot.source = "/data/sessions/run12";
    row.phase = i % 3 == 0 ? "Olivine" : "Silicate glass/melt";
    row.include = i % 2 == 0;
    doc.spots.push_back(std::move(row));
  }
  PhaseEntry entry;
  entry.phase.name = "Glass";
  for (int i = 0; i < 400; ++i) {
    Composition c{};
    for (std::size_t k = 0; k < c.size(); ++k) c[k] = (k + 1) * 0.987654321 + i * 1e-3;
    entry.spots.push_back(c);
    entry.spot_ids.push_back("RUN_" + std::to_string(i) + "_QNT/1");
  }
  // Four copies of the same entry, so the document holds 1,600 phase analyses.
  doc.project.phases.assign(4, entry);
  for (int i = 0; i < 200; ++i) {
    Image image;
    image.name = "image" + std::to_string(i);
    image.path = "/data/sessions/run12/" + image.name + ".bmp";
    image.mag = 200;
    image.pixel_um = 0.46875;
    for (int k = 0; k < 25; ++k) image.links.push_back({"RUN", "RUN_" + std::to_string(k) + "_QNT", 1, {0.5, 1.5}});
    // The ruler refers to its image by name, so it has to be added before the image is moved away
    // in the next line.
    doc.rulers.push_back({image.name, {10.5f, 20.25f}, {300.125f, 400.0f}});
    doc.images.push_back(std::move(image));
  }
  return doc;
}

// Built once, on the first call, and then shared read-only. The benchmarks call it before their
// timed loop, so the building is not measured.
const Doc& shared_doc() {
  static const Doc doc = large_doc(20000);
  return doc;
}

// The size is noted inside the loop because the text is gone after each iteration; it is the same
// each time, so size times iterations gives the bytes written.
void BM_WriteCompact(benchmark::State& state) {
  const Doc& doc = shared_doc();
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string text = doc_to_json(doc);
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
  state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_WriteCompact)->Unit(benchmark::kMillisecond);

// Indentation adds bytes, so compare the time per document with the compact writer, not the bytes
// per second.
void BM_WritePretty(benchmark::State& state) {
  const Doc& doc = shared_doc();
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string text = doc_to_json_pretty(doc);
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
  state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_WritePretty)->Unit(benchmark::kMillisecond);

// The text is prepared before timing. Each parsed document is destroyed within its iteration, so
// freeing it counts towards the time.
void BM_ReadPrettyBytes(benchmark::State& state) {
  const std::string text = doc_to_json_pretty(shared_doc());
  for (auto _ : state) {
    auto doc = doc_from_json_bytes(text);
    if (!doc.ok()) state.SkipWithError(doc.error().c_str());
    benchmark::DoNotOptimize(doc);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(text.size()) * state.iterations());
  state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
}
BENCHMARK(BM_ReadPrettyBytes)->Unit(benchmark::kMillisecond);

// Differs from the benchmark above in two ways, the compact layout and the entry point for
// strings, so a gap between them cannot be put down to one alone.
void BM_ReadCompactText(benchmark::State& state) {
  const std::string text = doc_to_json(shared_doc());
  for (auto _ : state) {
    auto doc = doc_from_json_str(text);
    if (!doc.ok()) state.SkipWithError(doc.error().c_str());
    benchmark::DoNotOptimize(doc);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(text.size()) * state.iterations());
  state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
}
BENCHMARK(BM_ReadCompactText)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quarvel
