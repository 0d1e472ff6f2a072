/*
 * Decides which analyses the table lists: a row must pass the quick filter and also contain the
 * search text. The search text goes through prepare_filter_needle once, and the matching then
 * lowers the case of the row's texts alone, so a needle passed in with capitals would miss. The
 * result is a list of row indexes in ascending order; the rows themselves are neither copied nor
 * changed.
 */
#include "app/pages/analyses_filter.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <charconv>

#include "core/phase_id/comment_phase.h"
#include "core/phase_id/phase_classes.h"
#include "core/phase_id/phase_suggestions.h"
#include "core/text.h"

namespace quarvel {
namespace {

bool is_ascii(std::string_view text) {
  // Plain char may be signed, which would make bytes from 0x80 up negative and let them pass as
  // ASCII without the cast.
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Whether the lower case of `text` contains the needle (already in lower
// case). A text of ASCII characters only, the usual case, is searched in
// place; at its first other byte the text goes through the full mapping.
bool lower_contains(std::string_view text, std::string_view needle) {
  // Must come before front(), which is undefined on an empty view.
  if (needle.empty()) return true;
  const char first = needle.front();
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The whole text is mapped, not just this character, because a letter outside ASCII can have
    // an ASCII lower case: the Kelvin sign becomes a plain "k".
    if (static_cast<unsigned char>(text[i]) >= 0x80) return unicode_lowercase(text).find(needle) != std::string::npos;
    if (ascii_lower(text[i]) != first) continue;
    std::size_t k = 1;
    for (; k < needle.size() && i + k < text.size(); ++k) {
      const char c = text[i + k];
      if (static_cast<unsigned char>(c) >= 0x80) return unicode_lowercase(text).find(needle) != std::string::npos;
      if (ascii_lower(c) != needle[k]) break;
    }
    // With "Ol/12" and the needle "l/1", i = 1 matches the "l" and k runs to 3, the needle's
    // length. When the text ends first, k stays short and the search goes on.
    if (k == needle.size()) return true;
  }
  return false;
}

}  // namespace

std::string_view analyses_filter_text(AnalysesFilter filter) {
  switch (filter) {
    case AnalysesFilter::All: return "All analyses";
    case AnalysesFilter::Unassigned: return "Unassigned";
    case AnalysesFilter::Ambiguous: return "Ambiguous (mineral or glass)";
    case AnalysesFilter::OutsideTotalRule: return "Outside the total rule";
    case AnalysesFilter::Outliers: return "Outliers";
    case AnalysesFilter::Included: return "Included";
    case AnalysesFilter::Excluded: return "Excluded";
  }
  return "";
}

bool is_ambiguous(const SpotRow& row) {
  // The size test guards the access to the second candidate. A comment that names a phase settles
  // the matter, so such a row does not count as ambiguous.
  return row.phase == "Unidentified" && row.candidates.size() >= 2 && row.candidates[1].phase == GLASS_CLASS &&
         !phase_from_comment(row.spot.comment);
}

bool outside_total_rule(const SpotRow& row) {
  return total_rule(row.phase, row.spot.total) == TotalVerdict::TotalOutOfRange;
}

std::string unicode_lowercase(std::string_view text) {
  if (is_ascii(text)) return ascii_lowercase(text);
  std::string lower;
  // The root locale keeps the result independent of the user's language; under Turkish rules "I"
  // would become a dotless i and miss an ordinary "i". toUTF8String appends, so the target starts
  // empty.
  icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())))
      .toLower(icu::Locale::getRoot())
      .toUTF8String(lower);
  return lower;
}

// A text of blanks alone becomes an empty needle, which matches each row.
std::string prepare_filter_needle(std::string_view filter_text) { return unicode_lowercase(trim(filter_text)); }

bool row_contains_needle(const SpotRow& row, std::string_view needle) {
  if (needle.empty()) return true;
  // The analysis id as one text, so that a needle such as "ol/12" spans the
  // slash; the buffer is reused from row to row.
  thread_local std::string id;
  id.assign(row.spot.sample);
  id += '/';
  char digits[16];
  const auto end = std::to_chars(digits, digits + sizeof digits, row.spot.no).ptr;
  // to_chars writes no terminating zero, so the end pointer marks where the digits stop.
  id.append(digits, end);
  // Each text is searched by itself, so a needle cannot match across the end of one and the start
  // of the next. Of the candidates only the first is searched.
  return lower_contains(id, needle) || lower_contains(row.phase, needle) || lower_contains(row.population, needle) ||
         lower_contains(row.spot.comment, needle) || lower_contains(row.reason, needle) ||
         (!row.candidates.empty() && lower_contains(row.candidates.front().phase, needle));
}

bool row_passes_filter(const std::vector<SpotRow>& rows, const std::vector<std::optional<OutlierFlag>>& marks,
                       std::size_t i, AnalysesFilter filter, std::string_view needle) {
  const SpotRow& row = rows[i];
  bool passes = true;
  switch (filter) {
    case AnalysesFilter::All: break;
    case AnalysesFilter::Unassigned: passes = row.phase == "Unidentified"; break;
    case AnalysesFilter::Ambiguous: passes = is_ambiguous(row); break;
    case AnalysesFilter::OutsideTotalRule: passes = outside_total_rule(row); break;
    // The marks may be shorter than the rows; a row past their end counts as no outlier.
    case AnalysesFilter::Outliers: passes = i < marks.size() && marks[i].has_value(); break;
    case AnalysesFilter::Included: passes = row.include; break;
    case AnalysesFilter::Excluded: passes = !row.include; break;
  }
  // The text search, the costlier part, is skipped for a row the quick filter has already turned
  // down.
  return passes && row_contains_needle(row, needle);
}

std::vector<std::size_t> filter_analysis_rows(const std::vector<SpotRow>& rows,
                                              const std::vector<std::optional<OutlierFlag>>& marks,
                                              AnalysesFilter filter, std::string_view needle) {
  std::vector<std::size_t> shown;
  shown.reserve(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (row_passes_filter(rows, marks, i, filter, needle)) shown.push_back(i);
  return shown;
}

}  // namespace quarvel
