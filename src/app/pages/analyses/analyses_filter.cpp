#include "app/pages/analyses/analyses_filter.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <charconv>
#include <cstring>

#include "core/phase_id/comment_phase.h"
#include "core/phase_id/phase_classes.h"
#include "core/phase_id/phase_suggestions.h"
#include "core/text.h"
#include "core/workers.h"

namespace quarvel {
namespace {

bool is_ascii(std::string_view text) {
  unsigned char any = 0;
  for (char c : text) any |= static_cast<unsigned char>(c);
  return any < 0x80;
}

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Whether the lower case of `text` contains the needle (already in lower
// case). A text of ASCII characters only, the usual case, is searched in
// place; any other goes through the full mapping.
bool lower_contains(std::string_view text, std::string_view needle) {
  if (needle.empty()) return true;
  if (!is_ascii(text)) return unicode_lowercase(text).find(needle) != std::string::npos;
  if (needle.size() > text.size()) return false;
  // A byte whose lower case is the needle's first: for a letter, the byte with
  // the lower-case bit set is it; any other byte is only itself.
  const char first = needle.front();
  const char bit = is_ascii_letter(first) ? 0x20 : 0;
  const std::size_t last_start = text.size() - needle.size();
  for (std::size_t i = 0; i <= last_start; ++i) {
    if (static_cast<char>(text[i] | bit) != first) continue;
    std::size_t k = 1;
    while (k < needle.size() && ascii_lower(text[i + k]) == needle[k]) ++k;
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
  return row.phase == "Unidentified" && row.candidates.size() >= 2 && row.candidates[1].phase == GLASS_CLASS &&
         !phase_from_comment(row.spot.comment);
}

bool outside_total_rule(const SpotRow& row) {
  return total_rule(row.phase, row.spot.total) == TotalVerdict::TotalOutOfRange;
}

std::string unicode_lowercase(std::string_view text) {
  if (is_ascii(text)) return ascii_lowercase(text);
  std::string lower;
  icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())))
      .toLower(icu::Locale::getRoot())
      .toUTF8String(lower);
  return lower;
}

std::string prepare_filter_needle(std::string_view filter_text) { return unicode_lowercase(trim(filter_text)); }

bool row_contains_needle(const SpotRow& row, std::string_view needle) {
  if (needle.empty()) return true;
  // The analysis id as one text, so that a needle such as "ol/12" spans the
  // slash; on the stack while the sample name is short.
  const std::string& sample = row.spot.sample;
  char digits[16];
  const auto digits_end = std::to_chars(digits, digits + sizeof digits, row.spot.no).ptr;
  const std::size_t digit_count = static_cast<std::size_t>(digits_end - digits);
  char buffer[128];
  std::string long_id;
  std::string_view id;
  if (sample.size() + 1 + digit_count <= sizeof buffer) {
    std::memcpy(buffer, sample.data(), sample.size());
    buffer[sample.size()] = '/';
    std::memcpy(buffer + sample.size() + 1, digits, digit_count);
    id = std::string_view(buffer, sample.size() + 1 + digit_count);
  } else {
    long_id = sample + '/' + std::string(digits, digits_end);
    id = long_id;
  }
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
    case AnalysesFilter::Outliers: passes = i < marks.size() && marks[i].has_value(); break;
    case AnalysesFilter::Included: passes = row.include; break;
    case AnalysesFilter::Excluded: passes = !row.include; break;
  }
  return passes && row_contains_needle(row, needle);
}

std::vector<std::size_t> filter_analysis_rows(const std::vector<SpotRow>& rows,
                                              const std::vector<std::optional<OutlierFlag>>& marks,
                                              AnalysesFilter filter, std::string_view needle) {
  // Each row is tested on its own: on all CPUs, each chunk's rows joined in
  // chunk order, so the list is the same whatever the split.
  const std::size_t chunks = chunk_count(rows.size(), 1000);
  std::vector<std::vector<std::size_t>> parts(chunks);
  run_in_chunks(rows.size(), chunks, [&](std::size_t chunk, std::size_t begin, std::size_t end) {
    std::vector<std::size_t>& part = parts[chunk];
    part.reserve(end - begin);
    for (std::size_t i = begin; i < end; ++i) {
      prefetch_row_texts(rows, i, end);
      if (row_passes_filter(rows, marks, i, filter, needle)) part.push_back(i);
    }
  });
  // Room for all at once (not grown part by part), filled on all CPUs.
  std::vector<std::size_t> starts(parts.size() + 1, 0);
  for (std::size_t k = 0; k < parts.size(); ++k) starts[k + 1] = starts[k] + parts[k].size();
  std::vector<std::size_t> shown(starts.back());
  run_in_chunks(parts.size(), parts.size(), [&](std::size_t, std::size_t begin, std::size_t end) {
    for (std::size_t k = begin; k < end; ++k)
      std::copy(parts[k].begin(), parts[k].end(), shown.begin() + static_cast<std::ptrdiff_t>(starts[k]));
  });
  return shown;
}

}  // namespace quarvel
