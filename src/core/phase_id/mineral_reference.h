#pragma once
// The compiled-in mineral reference (Orvane ID percentile bands): for each
// reference mineral, the 10th, 50th and 90th percentile of every oxide over
// many natural analyses. Parsed once per process and then only read.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace quarvel {
namespace orvane {

// One oxide's band, wt.%.
struct Stats {
  double p10 = 0.0;
  double p50 = 0.0;
  double p90 = 0.0;
  bool operator==(const Stats&) const = default;
};

struct Entry {
  std::string name;  // upper case, e.g. OLIVINE, MAGNESIO-HORNBLENDE
  std::uint64_t n = 0;
  // Exact, case-sensitive oxide names ("SiO2", "FeOT", "NiO", ...).
  std::map<std::string, Stats, std::less<>> oxides;
  bool operator==(const Entry&) const = default;
};

}  // namespace orvane

// The reference minerals in the order of the document.
struct ReferenceLibrary {
  std::vector<orvane::Entry> entries;
};

// Reads a reference document; members other than those the records hold are
// skipped, and a missing, repeated or misshapen member is an error.
Result<ReferenceLibrary> parse_reference_library(std::string_view json);

// The reference compiled into the program, parsed on the first call (once,
// even when several threads ask at the same time). A compiled-in document that
// does not parse is a defect of the build: the program stops with a message.
const ReferenceLibrary& load_reference_library();

}  // namespace quarvel
