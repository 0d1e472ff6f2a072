/*
 * Collects the quantities that can be charted over the runs, and reads run details typed as free
 * text into numbers. series_quantities first reduces each run to pointers to its successful
 * results, then fills five fixed quantities and one more per phase name. Each quantity has one
 * slot per run for a value and one for an interval, empty where the run has none, so index r means
 * the same run throughout. parse_run_value works on its own and converts to °C, GPa or hours.
 */
#include "exports/series_quantities.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>

#include "core/text.h"

namespace quarvel {
namespace {

// What each run offers the quantities: its source fit, Monte Carlo result and
// restoration, each only when it succeeded.
struct RunSources {
  // Each pointer is null when that result is absent or failed. They borrow from the run's
  // evaluation, so they hold just as long as the run is neither changed nor destroyed.
  const FitRecord* fit = nullptr;
  const McResult* mc = nullptr;
  const Restoration* restoration = nullptr;
};

RunSources sources_of(const SeriesRun& run) {
  RunSources s;
  if (!run.evaluation.ok()) return s;
  const Evaluation& evaluation = *run.evaluation;
  if (const FitResult* fit = find_fit(evaluation, run.project.source); fit && fit->ok()) s.fit = &fit->value();
  if (evaluation.monte_carlo && evaluation.monte_carlo->ok()) s.mc = &evaluation.monte_carlo->value();
  if (evaluation.restoration && evaluation.restoration->ok()) s.restoration = &evaluation.restoration->value();
  return s;
}

// A scale of 1 keeps the percentiles as they are; 100 turns mode fractions into wt.%.
SeriesInterval interval_of(const Percentiles& p, double scale) {
  return {p.p2_5 * scale, p.p16 * scale, p.p84 * scale, p.p97_5 * scale};
}

std::optional<std::size_t> index_of(const std::vector<std::string>& names, const std::string& name) {
  const auto it = std::find(names.begin(), names.end(), name);
  if (it == names.end()) return std::nullopt;
  return static_cast<std::size_t>(it - names.begin());
}

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// The unit word: the alphabetic characters from `from` on, lower-cased with
// the full Unicode case mapping (so the Kelvin sign reads as k).
std::string unit_word(std::string_view text, std::size_t from) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  auto i = static_cast<std::int32_t>(from);
  const std::int32_t start = i;
  while (i < length) {
    // U8_NEXT moves i past the character it decodes, so its start is kept to step back when the
    // character does not belong to the word. Malformed UTF-8 decodes to a negative value, which
    // fails all three range tests and ends the word.
    const std::int32_t at = i;
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    const bool alphabetic =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 0xAA && u_hasBinaryProperty(c, UCHAR_ALPHABETIC));
    if (!alphabetic) {
      i = at;
      break;
    }
  }
  std::string word;
  icu::UnicodeString::fromUTF8(icu::StringPiece(text.data() + start, i - start))
      .toLower(icu::Locale::getRoot())
      .toUTF8String(word);
  return word;
}

}  // namespace

std::vector<SeriesQuantity> series_quantities(const std::vector<SeriesRun>& runs) {
  std::vector<RunSources> sources;
  sources.reserve(runs.size());
  for (const auto& run : runs) sources.push_back(sources_of(run));

  const auto make = [&](std::string name) {
    SeriesQuantity q{std::move(name), {}, {}};
    // Both lists get their full length at once, so the loops below can assign by run index and
    // untouched slots stay empty.
    q.values.assign(runs.size(), std::nullopt);
    q.intervals.assign(runs.size(), std::nullopt);
    return q;
  };
  std::vector<SeriesQuantity> list;
  // The order of these five is fixed, since the loop below fills them by index.
  list.push_back(make("Fe deficit (%)"));
  list.push_back(make("Fe deficit (g Fe / 100 g)"));
  list.push_back(make("Sum of yields"));
  list.push_back(make("RMSE (wt.%)"));
  list.push_back(make("Restored melt FeOT/MgO"));
  for (std::size_t r = 0; r < runs.size(); ++r) {
    const RunSources& s = sources[r];
    if (s.fit) {
      list[0].values[r] = s.fit->fe_deficit_pct;
      list[1].values[r] = s.fit->fe_deficit_fe;
      list[2].values[r] = s.fit->sum_of_yields;
      list[3].values[r] = s.fit->rmse;
    }
    if (s.mc) {
      list[0].intervals[r] = interval_of(s.mc->deficit, 1.0);
      list[2].intervals[r] = interval_of(s.mc->sum_of_yields, 1.0);
    }
    if (s.restoration) list[4].values[r] = s.restoration->z_bisection;
  }

  // Phases are listed in the order in which the fits first name them: runs with A, B and then B, C
  // give A, B, C. A phase that occurs in Monte Carlo results alone gets no quantity.
  std::vector<std::string> phase_names;
  for (const RunSources& s : sources) {
    if (!s.fit) continue;
    for (const auto& name : s.fit->names)
      if (!index_of(phase_names, name)) phase_names.push_back(name);
  }
  for (const auto& name : phase_names) {
    SeriesQuantity q = make(name + " (wt.%)");
    for (std::size_t r = 0; r < runs.size(); ++r) {
      const RunSources& s = sources[r];
      if (s.fit)
        if (const auto i = index_of(s.fit->names, name); i && *i < s.fit->modes.size())
          q.values[r] = 100.0 * s.fit->modes[*i];
      // The phase is looked up again by name, because its index among the Monte Carlo phases need
      // not equal its index in the fit.
      if (s.mc)
        if (const auto j = index_of(s.mc->phase_names, name); j && *j < s.mc->modes.size())
          q.intervals[r] = interval_of(s.mc->modes[*j], 100.0);
    }
    list.push_back(std::move(q));
  }
  return list;
}

// Takes the first number in the text and the unit word behind it; text before the first digit is
// skipped, so "ca. 20 kbar" reads as 20 kbar, which is 2 GPa. Without a digit there is no value.
std::optional<double> parse_run_value(std::string_view text, RunDetail detail) {
  std::size_t first = 0;
  while (first < text.size() && !is_ascii_digit(text[first])) ++first;
  if (first == text.size()) return std::nullopt;

  std::size_t end = first;
  while (end < text.size() && (is_ascii_digit(text[end]) || text[end] == '.')) ++end;
  // Drops a full stop that ends a sentence, so "25." reads as 25. The first character is a digit,
  // so the text cannot become empty here.
  std::string_view digits = text.substr(first, end - first);
  while (!digits.empty() && digits.back() == '.') digits.remove_suffix(1);
  const std::optional<double> number = parse_f64(digits);
  if (!number) return std::nullopt;
  const double v = *number;

  std::size_t word_start = first;
  // Moves over the number and any blanks to the unit, so "20kbar" and "20 kbar" give the same
  // word.
  while (word_start < text.size() &&
         (is_ascii_digit(text[word_start]) || text[word_start] == '.' || text[word_start] == ' '))
    ++word_start;
  const std::string word = unit_word(text, word_start);

  // The whole word has to match, and an unknown or absent unit leaves the number as it stands, in
  // °C, GPa or hours. "1473.15 K" gives 1200, "500 MPa" gives 0.5 and "30 min" gives 0.5.
  switch (detail) {
    case RunDetail::Temperature:
      return word == "k" ? v - 273.15 : v;
    case RunDetail::Pressure:
      if (word == "kb" || word == "kbar") return v / 10.0;
      if (word == "mpa") return v / 1000.0;
      if (word == "bar") return v / 10000.0;
      return v;
    case RunDetail::Duration:
      if (word == "d" || word == "day" || word == "days") return v * 24.0;
      if (word == "m" || word == "min" || word == "mins" || word == "minutes") return v / 60.0;
      if (word == "s" || word == "sec" || word == "seconds") return v / 3600.0;
      return v;
  }
  return v;
}

}  // namespace quarvel
