#include "core/phase_id/mineral_reference.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "embedded/mineral_reference_json.h"
#include "json/reader.h"
#include "json/record.h"

namespace quarvel {
namespace {

// Only the members the suggestions use are read; the percentiles p25 and p75,
// the band's own count and the descriptive lists are skipped.
constexpr std::array<JsonMember, 3> STATS_MEMBERS = {required("p10"), required("p50"),
                                                     required("p90")};
constexpr JsonRecordShape STATS_SHAPE{"struct Stats", "struct Stats with 3 elements", STATS_MEMBERS};

constexpr std::array<JsonMember, 3> ENTRY_MEMBERS = {required("name"), required("n"),
                                                     required("oxides")};
constexpr JsonRecordShape ENTRY_SHAPE{"struct Entry", "struct Entry with 3 elements", ENTRY_MEMBERS};

constexpr std::array<JsonMember, 1> LIBRARY_MEMBERS = {required("entries")};
constexpr JsonRecordShape LIBRARY_SHAPE{"struct ReferenceLibrary",
                                        "struct ReferenceLibrary with 1 elements", LIBRARY_MEMBERS};

bool read_stats(JsonReader& r, orvane::Stats& s) {
  return read_json_record(r, STATS_SHAPE, [&](JsonReader& rr, std::size_t k) {
    return rr.read_f64(k == 0 ? s.p10 : k == 1 ? s.p50 : s.p90);
  });
}

bool read_oxides(JsonReader& r, std::map<std::string, orvane::Stats, std::less<>>& oxides) {
  if (!r.begin_object("a map")) return false;
  for (;;) {
    bool has = false;
    if (!r.next_key(has)) return false;
    if (!has) return true;
    std::string name(r.key());
    orvane::Stats stats;
    if (!r.expect_colon() || !read_stats(r, stats)) return false;
    oxides.insert_or_assign(std::move(name), stats);
  }
}

bool read_entry(JsonReader& r, orvane::Entry& e) {
  return read_json_record(r, ENTRY_SHAPE, [&](JsonReader& rr, std::size_t k) {
    switch (k) {
      case 0:
        return rr.read_string(e.name);
      case 1:
        return rr.read_unsigned(e.n, std::numeric_limits<std::uint64_t>::max(), "u64");
      default:
        return read_oxides(rr, e.oxides);
    }
  });
}

bool read_library(JsonReader& r, ReferenceLibrary& lib) {
  return read_json_record(r, LIBRARY_SHAPE, [&](JsonReader& rr, std::size_t) {
    return read_json_list(rr, [&](JsonReader& er) {
      orvane::Entry e;
      if (!read_entry(er, e)) return false;
      lib.entries.push_back(std::move(e));
      return true;
    });
  });
}

ReferenceLibrary parse_compiled_in() {
  const std::string_view json(reinterpret_cast<const char*>(mineral_reference_json),
                              mineral_reference_json_size);
  auto lib = parse_reference_library(json);
  if (!lib.ok()) {
    // The document is part of the program: failing to read it is a build
    // defect, not something a user can cause or work around.
    std::fprintf(stderr, "The compiled-in Orvane ID mineral reference does not parse: %s\n",
                 lib.error().c_str());
    std::abort();
  }
  return std::move(lib.value());
}

}  // namespace

Result<ReferenceLibrary> parse_reference_library(std::string_view json) {
  JsonReader r = JsonReader::over_text(json);
  ReferenceLibrary lib;
  if (!read_library(r, lib) || !r.expect_end()) return r.error();
  return lib;
}

const ReferenceLibrary& load_reference_library() {
  // A function-local static is initialised exactly once; threads arriving
  // meanwhile wait for it.
  static const ReferenceLibrary library = parse_compiled_in();
  return library;
}

}  // namespace quarvel
