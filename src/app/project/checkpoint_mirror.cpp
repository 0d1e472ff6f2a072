#include "app/project/checkpoint_mirror.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/prefetch.h"
#include "core/workers.h"
#include "document/doc_json.h"

namespace quarvel {
namespace {

bool same_bits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

bool same_spot(const Spot& a, const Spot& b) {
  if (a.no != b.no || !same_bits(a.total, b.total) || a.group != b.group || a.sample != b.sample ||
      a.comment != b.comment || a.time != b.time || a.source != b.source ||
      a.stage.has_value() != b.stage.has_value() || a.oxides.size() != b.oxides.size())
    return false;
  if (a.stage) {
    for (std::size_t k = 0; k < 3; ++k)
      if (!same_bits((*a.stage)[k], (*b.stage)[k])) return false;
  }
  for (std::size_t k = 0; k < a.oxides.size(); ++k) {
    if (!same_bits(a.oxides[k].second, b.oxides[k].second) || a.oxides[k].first != b.oxides[k].first) return false;
  }
  return true;
}

// The memory of an analysis that lies outside its record: the comparison
// walks 100,000 of them and would otherwise wait on each in turn.
[[gnu::always_inline]] inline void prefetch_saved_analysis(const SpotRow& row) {
  prefetch_oxides(row.spot);
  for (const std::string* text : {&row.spot.group, &row.spot.sample, &row.spot.comment, &row.spot.time,
                                  &row.spot.source, &row.phase, &row.population, &row.reason})
    __builtin_prefetch(text->data());
}

void copy_saved_analysis(SpotRow& to, const SpotRow& from) {
  to.spot = from.spot;
  to.phase = from.phase;
  to.population = from.population;
  to.include = from.include;
  to.reason = from.reason;
  to.candidates.clear();
}

// The text of the document without its analyses; the analyses are moved out
// and back, not copied.
std::string rest_text(Doc& doc) {
  struct PutBack {
    Doc& doc;
    std::vector<SpotRow> spots;
    ~PutBack() { doc.spots = std::move(spots); }
  } put_back{doc, std::move(doc.spots)};
  doc.spots.clear();
  return doc_to_json(doc);
}

}  // namespace

bool same_saved_analysis(const SpotRow& a, const SpotRow& b) {
  return a.include == b.include && a.phase == b.phase && a.population == b.population && a.reason == b.reason &&
         same_spot(a.spot, b.spot);
}

void begin_mirror_pass(CheckpointMirror& mirror, Doc& doc) {
  mirror.compared = 0;
  if (mirror.doc.spots.size() != doc.spots.size()) {
    mirror.pass_changed = true;
    mirror.doc.spots.resize(doc.spots.size());
  }
  std::string rest = rest_text(doc);
  if (rest != mirror.rest_json) {
    mirror.pass_changed = true;
    mirror.rest_json = std::move(rest);
    mirror.doc.project = doc.project;
    mirror.doc.images = doc.images;
    mirror.doc.decisions = doc.decisions;
    mirror.doc.rulers = doc.rulers;
    mirror.doc.standards = doc.standards;
  }
}

void mirror_analyses(CheckpointMirror& mirror, const Doc& doc, std::size_t end, bool all_cpus) {
  end = std::min({end, doc.spots.size(), mirror.doc.spots.size()});
  if (mirror.compared >= end) return;
  // The analyses are cut into short runs that the workers take as they come
  // free, each comparing and copying a run at a time; a flag per run says
  // whether any of them changed. A frame waits for the runs under way at the
  // end, so a worker that the system stops for a while holds up a short run
  // only, not a whole share of the analyses.
  constexpr std::size_t RUN_ANALYSES = 512;
  const std::size_t begin = mirror.compared;
  const std::size_t runs = all_cpus && worker_count(end - begin, RUN_ANALYSES) > 1
                               ? (end - begin + RUN_ANALYSES - 1) / RUN_ANALYSES
                               : 1;
  std::vector<char> run_changed(runs, 0);
  const bool valid = mirror.valid;
  run_in_chunks(end - begin, runs, [&](std::size_t chunk, std::size_t from, std::size_t to) {
    constexpr std::size_t AHEAD = 6;
    from += begin;
    to += begin;
    for (std::size_t i = from; i < to; ++i) {
      if (i + AHEAD < to) {
        prefetch_saved_analysis(doc.spots[i + AHEAD]);
        prefetch_saved_analysis(mirror.doc.spots[i + AHEAD]);
      }
      if (valid && same_saved_analysis(doc.spots[i], mirror.doc.spots[i])) continue;
      copy_saved_analysis(mirror.doc.spots[i], doc.spots[i]);
      run_changed[chunk] = 1;
    }
  });
  for (char flag : run_changed) mirror.pass_changed = mirror.pass_changed || flag != 0;
  mirror.compared = end;
}

bool end_mirror_pass(CheckpointMirror& mirror) {
  const bool changed = !mirror.valid || mirror.pass_changed;
  mirror.valid = true;
  mirror.pass_changed = false;
  mirror.compared = 0;
  return changed;
}

void bring_mirror_rest_up_to_date(CheckpointMirror& mirror, Doc& doc) {
  begin_mirror_pass(mirror, doc);
  mirror.compared = mirror.doc.spots.size();
  end_mirror_pass(mirror);
}

bool bring_mirror_up_to_date(CheckpointMirror& mirror, Doc& doc) {
  begin_mirror_pass(mirror, doc);
  mirror_analyses(mirror, doc, doc.spots.size());
  return end_mirror_pass(mirror);
}

}  // namespace quarvel
