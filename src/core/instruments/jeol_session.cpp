/*
 * Builds the spots of one session from up to four texts. The element and weight texts are walked
 * side by side and alone create spots; the stage and summary texts are then matched by label and
 * only fill in fields. The label index holds positions in the spot vector, so it is built once
 * that vector is complete. Lines that do not fit are skipped without an error.
 */
#include "core/instruments/jeol_session.h"

#include <cstddef>
#include <algorithm>
#include <limits>
#include <unordered_map>

#include "core/text.h"

namespace quarvel {

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Byte length of the UTF-8 sequence that a lead byte announces (1 for
// anything that is not a lead byte, so malformed text still moves on).
std::size_t sequence_length(unsigned char lead) {
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  // Bytes above 0xF4 fail the first test and land here, where they count as 1.
  if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
  if (lead >= 0xC2) return 2;
  return 1;
}

// NaN holds the place of an unreadable number, so the oxide stays in the list.
double number_or_nan(std::string_view token) {
  const auto v = parse_f64(token);
  return v ? *v : NaN;
}

// Index of the first spot per point number written in decimal: stg.qnt and
// summary.qnt lines only ever update the first spot with their label.
std::unordered_map<std::string, std::size_t> first_spot_by_label(const std::vector<Spot>& spots) {
  std::unordered_map<std::string, std::size_t> index;
  index.reserve(spots.size());
  // emplace leaves an existing key alone, which is what makes the first spot win. Labels are
  // compared as text, so "007" does not find spot 7.
  for (std::size_t i = 0; i < spots.size(); ++i) index.emplace(std::to_string(spots[i].no), i);
  return index;
}

Spot* find_by_label(std::vector<Spot>& spots,
                    const std::unordered_map<std::string, std::size_t>& index,
                    const std::string& label) {
  const auto it = index.find(label);
  // The pointer is valid only while the vector is not resized.
  return it == index.end() ? nullptr : &spots[it->second];
}

}  // namespace

std::vector<std::string> split_qnt_line(std::string_view line) {
  std::vector<std::string> tokens;
  std::string current;
  bool quoted = false;
  std::size_t i = 0;
  while (i < line.size()) {
    if (line[i] == '"') {
      if (quoted) {
        // A closing quote emits a token even when it is empty, so "" keeps its place among the
        // tokens; blanks outside quotes never make empty ones.
        tokens.emplace_back(trim(current));
        current.clear();
      }
      quoted = !quoted;
      ++i;
      continue;
    }
    const std::string_view rest = line.substr(i);
    // The run of blanks is measured by what trim_start removes, so both share one idea of white
    // space.
    const std::size_t space = rest.size() - trim_start(rest).size();
    if (space > 0) {
      if (quoted) {
        current.append(rest.substr(0, space));
      } else if (!current.empty()) {
        tokens.push_back(std::move(current));
        current.clear();
      }
      i += space;
      continue;
    }
    std::size_t n = sequence_length(static_cast<unsigned char>(line[i]));
    if (n > rest.size()) n = rest.size();
    // A character is copied whole, so the blank test does not start in the middle of a valid one.
    current.append(rest.substr(0, n));
    i += n;
  }
  if (!current.empty()) tokens.push_back(std::move(current));
  return tokens;
}

std::vector<Spot> parse_qnt_session(std::string_view elem, std::string_view wt,
                                    std::optional<std::string_view> stg,
                                    std::optional<std::string_view> summary,
                                    std::string_view source) {
  std::vector<Spot> spots;
  const auto elem_lines = split_lines(elem);
  const auto wt_lines = split_lines(wt);
  const std::size_t pairs = std::min(elem_lines.size(), wt_lines.size());
  for (std::size_t p = 0; p < pairs; ++p) {
    const auto e = split_qnt_line(elem_lines[p]);
    const auto w = split_qnt_line(wt_lines[p]);
    if (e.size() < 2) continue;
    // With a count of 2 the element line needs four tokens (label, count, two names) and the
    // weight line five: the weights are w[2] and w[3], the total w[4].
    const auto count = parse_u64(e[1]);
    // Compare against the token counts without forming n + 3, which could wrap.
    if (!count || e.size() - 2 < *count || w.size() < 3 || w.size() - 3 < *count) continue;
    // Lines are paired by position, so this drops pairs whose labels differ.
    if (e[0] != w[0]) continue;
    const std::size_t n = static_cast<std::size_t>(*count);
    Spot spot;
    spot.no = parse_u32(e[0]).value_or(0);
    spot.oxides.reserve(n);
    for (std::size_t k = 0; k < n; ++k) spot.oxides.emplace_back(e[k + 2], number_or_nan(w[k + 2]));
    spot.total = number_or_nan(w[n + 2]);
    spot.source = std::string(source);
    spots.push_back(std::move(spot));
  }

  const auto index = first_spot_by_label(spots);
  if (stg) {
    for (std::string_view line : split_lines(*stg)) {
      const auto t = split_qnt_line(line);
      if (t.size() < 7) continue;
      Spot* spot = find_by_label(spots, index, t[0]);
      if (!spot) continue;
      spot->group = t[1];
      spot->sample = t[2];
      const auto x = parse_f64(t[4]), y = parse_f64(t[5]), z = parse_f64(t[6]);
      // Set only when all three coordinates parse, so a position is never partly filled; group and
      // sample are stored regardless.
      if (x && y && z) spot->stage = std::array<double, 3>{*x, *y, *z};
    }
  }

  if (summary) {
    for (std::string_view line : split_lines(*summary)) {
      const auto t = split_qnt_line(line);
      const std::size_t m = t.size();
      if (m < 8) continue;
      Spot* spot = find_by_label(spots, index, t[0]);
      if (!spot) continue;
      spot->comment = t[1];
      // Counted from the end, so the number of tokens in between may vary: with ten tokens the
      // time is t[8] and t[9].
      spot->time = t[m - 2] + " " + t[m - 1];
    }
  }
  return spots;
}

}  // namespace quarvel
