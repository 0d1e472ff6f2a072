#include "document/add_records.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <string_view>
#include <unordered_map>

#include "core/phase_id/phase_candidates.h"
#include "core/workers.h"

namespace quarvel {
namespace {

bool same_number(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

bool same_oxides(const std::vector<OxidePair>& a, const std::vector<OxidePair>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const OxidePair& x, const OxidePair& y) {
    return x.first == y.first && same_number(x.second, y.second);
  });
}

bool same_stage(const std::optional<std::array<double, 3>>& a, const std::optional<std::array<double, 3>>& b) {
  if (a.has_value() != b.has_value()) return false;
  if (!a) return true;
  for (std::size_t i = 0; i < 3; ++i)
    if (!same_number((*a)[i], (*b)[i])) return false;
  return true;
}

bool same_image(const Image& a, const Image& b) {
  if (a.path == b.path) return true;
  return a.name == b.name && a.time == b.time && a.stage[0] == b.stage[0] && a.stage[1] == b.stage[1] &&
         a.pixel_um == b.pixel_um;
}

}  // namespace

bool is_duplicate_analysis(const Spot& held, const Spot& incoming) {
  if (held.group != incoming.group || held.sample != incoming.sample || held.no != incoming.no) return false;
  if (std::isnan(held.total) || std::isnan(incoming.total)) {
    // Without a total to compare, the same analysis read again is known by
    // everything else it carries; its source folder may differ.
    return std::isnan(held.total) && std::isnan(incoming.total) && same_oxides(held.oxides, incoming.oxides) &&
           held.comment == incoming.comment && same_stage(held.stage, incoming.stage) && held.time == incoming.time;
  }
  // The same total is the same, infinities included (their difference is not
  // a number); otherwise the two must lie closer than the last digit printed.
  return held.total == incoming.total || std::fabs(held.total - incoming.total) < 0.001;
}

std::vector<SpotRow> new_analysis_rows(std::vector<Spot> spots, const std::atomic<bool>* stop) {
  std::vector<SpotRow> rows(spots.size());
  run_in_chunks(spots.size(), worker_count(spots.size(), 256), [&](std::size_t, std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      if (stop && stop->load(std::memory_order_relaxed)) return;
      rows[i].candidates = phase_candidates(spots[i]);
      rows[i].spot = std::move(spots[i]);
      rows[i].phase = "Unidentified";
      rows[i].include = false;
    }
  });
  return rows;
}

std::string add_analyses(Doc& doc, std::vector<Spot> spots) {
  return add_analysis_rows(doc, new_analysis_rows(std::move(spots)));
}

namespace {

// Only rows of the same group, sample and point number can be duplicates;
// they are found by a hash of that key (is_duplicate_analysis compares the key
// itself, so rows whose different keys share a hash are told apart there).
std::size_t key_hash(const Spot& s) {
  const std::size_t group = std::hash<std::string_view>{}(s.group);
  const std::size_t sample = std::hash<std::string_view>{}(s.sample);
  return (group * 0x9E3779B97F4A7C15ull) ^ (sample + 0x632BE59BD9B4E019ull + (group << 6)) ^ s.no;
}

}  // namespace

PreparedAnalyses prepare_analyses(std::vector<SpotRow> rows, std::size_t held) {
  PreparedAnalyses prepared;
  if (held > 0 && !rows.empty()) {
    // Made and cleared again, so every page of it is written here.
    prepared.room.resize(held + rows.size());
    prepared.room.clear();
  }
  prepared.keys.reserve(rows.size());
  for (const SpotRow& row : rows) prepared.keys.push_back(key_hash(row.spot));
  prepared.repeats.assign(rows.size(), 0);
  std::unordered_map<std::size_t, std::vector<std::size_t>> kept;  // key hash -> rows kept so far
  kept.reserve(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    std::vector<std::size_t>& same_key = kept[prepared.keys[i]];
    const bool repeat = std::any_of(same_key.begin(), same_key.end(), [&](std::size_t j) {
      return is_duplicate_analysis(rows[j].spot, rows[i].spot);
    });
    if (repeat) {
      prepared.repeats[i] = 1;
    } else {
      same_key.push_back(i);
    }
  }
  prepared.sorted_keys = prepared.keys;
  std::sort(prepared.sorted_keys.begin(), prepared.sorted_keys.end());
  prepared.sorted_keys.erase(std::unique(prepared.sorted_keys.begin(), prepared.sorted_keys.end()),
                             prepared.sorted_keys.end());
  prepared.rows = std::move(rows);
  return prepared;
}

std::string add_analysis_rows(Doc& doc, std::vector<SpotRow> rows) {
  return add_prepared_analyses(doc, prepare_analyses(std::move(rows)));
}

std::string add_prepared_analyses(Doc& doc, PreparedAnalyses prepared) {
  return join_prepared_analyses(doc, prepared);
}

std::string join_prepared_analyses(Doc& doc, PreparedAnalyses& prepared) {
  std::vector<SpotRow>& rows = prepared.rows;
  // The project's rows that share a key with the batch (usually none), and,
  // for those keys, the batch's rows kept so far: such a key is judged again
  // row by row, since a row the project holds may turn the batch's decisions.
  // Indices from `first_new` on are rows of the batch.
  const std::size_t first_new = doc.spots.size();
  std::unordered_map<std::size_t, std::vector<std::size_t>> held;
  if (!rows.empty()) {
    // Hashed on all CPUs, gathered in row order.
    const std::size_t workers = worker_count(doc.spots.size(), 16384);
    std::vector<std::vector<std::pair<std::size_t, std::size_t>>> shared(workers);  // key, row
    run_in_chunks(doc.spots.size(), workers, [&](std::size_t chunk, std::size_t begin, std::size_t end) {
      for (std::size_t i = begin; i < end; ++i) {
        const std::size_t key = key_hash(doc.spots[i].spot);
        if (std::binary_search(prepared.sorted_keys.begin(), prepared.sorted_keys.end(), key))
          shared[chunk].emplace_back(key, i);
      }
    });
    for (const auto& chunk : shared)
      for (const auto& [key, i] : chunk) held[key].push_back(i);
  }
  const auto spot_at = [&](std::size_t i) -> const Spot& {
    return i < first_new ? doc.spots[i].spot : rows[i - first_new].spot;
  };
  std::vector<std::uint8_t>& skip = prepared.repeats;
  if (!held.empty()) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const auto it = held.find(prepared.keys[i]);
      if (it == held.end()) continue;
      const bool duplicate = std::any_of(it->second.begin(), it->second.end(), [&](std::size_t j) {
        return is_duplicate_analysis(spot_at(j), rows[i].spot);
      });
      skip[i] = duplicate ? 1 : 0;
      if (!duplicate) it->second.push_back(first_new + i);
    }
  }
  const std::size_t skipped = static_cast<std::size_t>(std::count(skip.begin(), skip.end(), std::uint8_t{1}));
  const std::size_t added = rows.size() - skipped;
  if (doc.spots.empty() && skipped == 0) {
    doc.spots = std::move(rows);  // a large first import joins without a copy
  } else if (prepared.room.capacity() >= doc.spots.size() + added) {
    std::vector<SpotRow>& room = prepared.room;
    room.insert(room.end(), std::make_move_iterator(doc.spots.begin()), std::make_move_iterator(doc.spots.end()));
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (!skip[i]) room.push_back(std::move(rows[i]));
    doc.spots.swap(room);
  } else {
    doc.spots.reserve(doc.spots.size() + added);
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (!skip[i]) doc.spots.push_back(std::move(rows[i]));
  }
  return "Imported " + std::to_string(added) + " analyses; skipped " + std::to_string(skipped) + " already present.";
}

std::string add_images(Doc& doc, std::vector<Image> images) {
  for (auto& image : images) {
    const bool duplicate = std::any_of(doc.images.begin(), doc.images.end(),
                                       [&](const Image& held) { return same_image(held, image); });
    if (!duplicate) doc.images.push_back(std::move(image));
  }
  if (doc.images.size() >= 2)
    std::stable_sort(doc.images.begin(), doc.images.end(),
                     [](const Image& a, const Image& b) { return a.name < b.name; });
  return " " + std::to_string(doc.images.size()) + " BSE images with calibration.";
}

}  // namespace quarvel
