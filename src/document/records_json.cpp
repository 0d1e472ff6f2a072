/*
 * Converts the analysis rows, images, decisions, rulers and standards of a document to and from
 * JSON. Each list reader clears its vector and appends one element at a time, which a record
 * reader then fills by member index. These readers report a fault by returning false and leave the
 * message in the JsonReader; the Result functions wrap them for callers that want a value or an
 * error. The writers handle single records, leaving the enclosing list to the caller, and share
 * the composition and name-value forms with the project's JSON. Member tables, switch cases and
 * written keys have to agree.
 */
#include "document/records_json.h"

#include <cstdint>
#include <limits>

#include "document/project_json.h"
#include "json/record.h"

namespace quarvel {

namespace {

// "stage" is the one member that may be null. It stands seventh, so it reaches the reader as case
// 6.
constexpr JsonMember SPOT_MEMBERS[] = {
    required("group"),   required("sample"), required("no"),   required("oxides"), required("total"),
    required("comment"), nullable("stage"),  required("time"), required("source"),
};
constexpr JsonRecordShape SPOT_SHAPE{"struct Spot", "struct Spot with 9 elements", SPOT_MEMBERS};

constexpr JsonMember SPOT_ROW_MEMBERS[] = {
    required("spot"), required("phase"), required("population"), required("include"), required("reason"),
};
constexpr JsonRecordShape SPOT_ROW_SHAPE{"struct SpotRow", "struct SpotRow with 5 elements", SPOT_ROW_MEMBERS};

// The last two members have defaults, so an image without them still loads; the two flips before
// them are required. In the array form the order of this table decides which value is which.
constexpr JsonMember IMAGE_MEMBERS[] = {
    required("path"),   required("name"),   required("mag"),    required("pixel_um"),
    required("rotation"), required("stage"), required("full"),  required("signal"),
    required("time"),   required("links"),  required("flip_x"), required("flip_y"),
    defaulted("reverse_rotation"), defaulted("ignore_rotation"),
};
constexpr JsonRecordShape IMAGE_SHAPE{"struct Image", "struct Image with 14 elements", IMAGE_MEMBERS};

// A link names its analysis by group, sample and number and does not hold a copy of it.
constexpr JsonMember LINK_MEMBERS[] = {required("group"), required("sample"), required("no"), required("offset")};
constexpr JsonRecordShape LINK_SHAPE{"struct Link", "struct Link with 4 elements", LINK_MEMBERS};

constexpr JsonMember DECISION_MEMBERS[] = {
    required("spot"), required("image"), required("confirmed"), required("reason"),
};
constexpr JsonRecordShape DECISION_SHAPE{"struct Decision", "struct Decision with 4 elements", DECISION_MEMBERS};

constexpr JsonMember RULER_MEMBERS[] = {required("image"), required("a"), required("b")};
constexpr JsonRecordShape RULER_SHAPE{"struct Ruler", "struct Ruler with 3 elements", RULER_MEMBERS};

constexpr JsonMember STANDARD_MEMBERS[] = {required("name"), required("reference")};
constexpr JsonRecordShape STANDARD_SHAPE{"struct Standard", "struct Standard with 2 elements", STANDARD_MEMBERS};

// Separate wordings because "stage" has three numbers in an analysis but two in an image.
constexpr std::string_view LENGTH_2 = "an array of length 2";
constexpr std::string_view LENGTH_3 = "an array of length 3";

// Reads into a fresh value and gives it out only on success, so the leftovers of a failed read end
// here.
template <class T, class Fn>
Result<T> as_result(JsonReader& r, Fn&& read) {
  T value{};
  if (read(r, value)) return value;
  return r.error();
}

// The limit is applied to the 64-bit value before the cast: 4294967295 passes, while 4294967296 is
// refused instead of wrapping round to 0.
bool read_point_number(JsonReader& r, std::uint32_t& out) {
  std::uint64_t v = 0;
  if (!r.read_unsigned(v, std::numeric_limits<std::uint32_t>::max(), "u32")) return false;
  out = static_cast<std::uint32_t>(v);
  return true;
}

// The two numbers are stored in place, so a fault in the second leaves the first already changed.
bool read_pair_into(JsonReader& r, std::array<double, 2>& out) {
  return read_json_fixed(r, 2, LENGTH_2, [&](JsonReader& r, std::size_t i) { return r.read_f64(out[i]); });
}

// Single precision is used both here and in write_f32_pair, so a value does not take a detour
// through double.
bool read_f32_pair_into(JsonReader& r, std::array<float, 2>& out) {
  return read_json_fixed(r, 2, LENGTH_2, [&](JsonReader& r, std::size_t i) { return r.read_f32(out[i]); });
}

// The stage position is emptied first, so an analysis without one cannot keep that of an earlier
// read into the same object.
bool read_spot_into(JsonReader& r, Spot& s) {
  s.stage.reset();
  return read_json_record(r, SPOT_SHAPE, [&](JsonReader& r, std::size_t i) {
    switch (i) {
      case 0: return r.read_string(s.group);
      case 1: return r.read_string(s.sample);
      case 2: return read_point_number(r, s.no);
      case 3: return read_name_value_pairs_into(r, s.oxides);
      case 4: return r.read_f64(s.total);
      case 5: return r.read_string(s.comment);
      case 6: {
        bool none = false;
        if (!r.take_null(none)) return false;
        s.stage.reset();
        if (none) return true;
        // The array is made inside the optional and filled there. A stage is either null or
        // exactly three numbers; with fewer, the read fails and the caller must discard the
        // analysis.
        auto& stage = s.stage.emplace();
        return read_json_fixed(r, 3, LENGTH_3, [&](JsonReader& r, std::size_t k) { return r.read_f64(stage[k]); });
      }
      case 7: return r.read_string(s.time);
      default: return r.read_string(s.source);
    }
  });
}

// The candidates are not part of the text: they have no entry in the table and write_spot_row
// leaves them out. Clearing them keeps old candidates from staying beside a newly read analysis.
bool read_spot_row_into(JsonReader& r, SpotRow& row) {
  row.candidates.clear();
  return read_json_record(r, SPOT_ROW_SHAPE, [&](JsonReader& r, std::size_t i) {
    switch (i) {
      case 0: return read_spot_into(r, row.spot);
      // The phase and the tick are taken as saved, without calling assign_phase, so a tick that
      // was set differently by hand survives loading.
      case 1: return r.read_string(row.phase);
      case 2: return r.read_string(row.population);
      case 3: return r.read_bool(row.include);
      default: return r.read_string(row.reason);
    }
  });
}

bool read_link_into(JsonReader& r, Link& l) {
  return read_json_record(r, LINK_SHAPE, [&](JsonReader& r, std::size_t i) {
    switch (i) {
      case 0: return r.read_string(l.group);
      case 1: return r.read_string(l.sample);
      case 2: return read_point_number(r, l.no);
      default: return read_pair_into(r, l.offset);
    }
  });
}

// An empty array is valid and gives an image without links.
bool read_links_into(JsonReader& r, std::vector<Link>& out) {
  out.clear();
  return read_json_list(r, [&](JsonReader& r) { return read_link_into(r, out.emplace_back()); });
}

// Both rotation flags are off unless the text says otherwise, so they are set before the members
// are read.
bool read_image_into(JsonReader& r, Image& m) {
  m.reverse_rotation = false;
  m.ignore_rotation = false;
  return read_json_record(r, IMAGE_SHAPE, [&](JsonReader& r, std::size_t i) {
    switch (i) {
      case 0: return r.read_string(m.path);
      case 1: return r.read_string(m.name);
      case 2: return r.read_f64(m.mag);
      case 3: return r.read_f64(m.pixel_um);
      case 4: return r.read_f64(m.rotation);
      // Two numbers here, unlike the three of an analysis, and null is not accepted.
      case 5: return read_pair_into(r, m.stage);
      case 6: return read_pair_into(r, m.full);
      case 7: return r.read_string(m.signal);
      case 8: return r.read_string(m.time);
      case 9: return read_links_into(r, m.links);
      case 10: return r.read_bool(m.flip_x);
      case 11: return r.read_bool(m.flip_y);
      case 12: return r.read_bool(m.reverse_rotation);
      default: return r.read_bool(m.ignore_rotation);
    }
  });
}

// Spot and image are plain strings here, not nested records. Whether they match an analysis or an
// image of the document is not checked while reading.
bool read_decision_into(JsonReader& r, Decision& d) {
  return read_json_record(r, DECISION_SHAPE, [&](JsonReader& r, std::size_t i) {
    switch (i) {
      case 0: return r.read_string(d.spot);
      case 1: return r.read_string(d.image);
      case 2: return r.read_bool(d.confirmed);
      default: return r.read_string(d.reason);
    }
  });
}

// Both pairs are required, so a ruler with only one of them fails to load.
bool read_ruler_into(JsonReader& r, Ruler& u) {
  return read_json_record(r, RULER_SHAPE, [&](JsonReader& r, std::size_t i) {
    switch (i) {
      case 0: return r.read_string(u.image);
      case 1: return read_f32_pair_into(r, u.a);
      default: return read_f32_pair_into(r, u.b);
    }
  });
}

// The reference is a full composition, one number per component, read by the same function as
// those of the project.
bool read_standard_into(JsonReader& r, Standard& s) {
  return read_json_record(r, STANDARD_SHAPE, [&](JsonReader& r, std::size_t i) {
    return i == 0 ? r.read_string(s.name) : read_composition_into(r, s.reference);
  });
}

// Takes a pointer and a count so that arrays of two and of three numbers can share it. The caller
// must pass the true length, since nothing here can check it.
void write_f64_array(const double* values, std::size_t n, JsonWriter& w) {
  w.begin_array();
  for (std::size_t i = 0; i < n; ++i) w.f64(values[i]);
  w.end_array();
}

void write_f32_pair(const std::array<float, 2>& p, JsonWriter& w) {
  w.begin_array();
  w.f32(p[0]);
  w.f32(p[1]);
  w.end_array();
}

// Members follow the order of SPOT_MEMBERS. An absent stage is written as null, so the set of keys
// is the same for every analysis.
void write_spot(const Spot& s, JsonWriter& w) {
  w.begin_object();
  w.key("group");
  w.string(s.group);
  w.key("sample");
  w.string(s.sample);
  w.key("no");
  w.u64(s.no);
  w.key("oxides");
  write_name_value_pairs(s.oxides, w);
  w.key("total");
  w.f64(s.total);
  w.key("comment");
  w.string(s.comment);
  w.key("stage");
  if (s.stage)
    write_f64_array(s.stage->data(), 3, w);
  else
    w.null();
  w.key("time");
  w.string(s.time);
  w.key("source");
  w.string(s.source);
  w.end_object();
}

void write_link(const Link& l, JsonWriter& w) {
  w.begin_object();
  w.key("group");
  w.string(l.group);
  w.key("sample");
  w.string(l.sample);
  w.key("no");
  w.u64(l.no);
  w.key("offset");
  // The 2 must equal the length that read_pair_into demands, or the saved link could not be read
  // back.
  write_f64_array(l.offset.data(), 2, w);
  w.end_object();
}

}  // namespace

// Clearing drops the old rows even if the read then fails. On false the vector holds the rows read
// so far and possibly an unfinished last one, so it must not be used; the same holds for the four
// list readers below.
bool read_spot_rows_into(JsonReader& r, std::vector<SpotRow>& out) {
  out.clear();
  return read_json_list(r, [&](JsonReader& r) { return read_spot_row_into(r, out.emplace_back()); });
}

bool read_images_into(JsonReader& r, std::vector<Image>& out) {
  out.clear();
  return read_json_list(r, [&](JsonReader& r) { return read_image_into(r, out.emplace_back()); });
}

bool read_decisions_into(JsonReader& r, std::vector<Decision>& out) {
  out.clear();
  return read_json_list(r, [&](JsonReader& r) { return read_decision_into(r, out.emplace_back()); });
}

bool read_rulers_into(JsonReader& r, std::vector<Ruler>& out) {
  out.clear();
  return read_json_list(r, [&](JsonReader& r) { return read_ruler_into(r, out.emplace_back()); });
}

bool read_standards_into(JsonReader& r, std::vector<Standard>& out) {
  out.clear();
  return read_json_list(r, [&](JsonReader& r) { return read_standard_into(r, out.emplace_back()); });
}

// A single analysis can be read on its own, without the phase, population and tick that a row
// adds.
Result<Spot> read_spot(JsonReader& r) { return as_result<Spot>(r, read_spot_into); }
Result<std::vector<SpotRow>> read_spot_rows(JsonReader& r) {
  return as_result<std::vector<SpotRow>>(r, read_spot_rows_into);
}
Result<std::vector<Image>> read_images(JsonReader& r) { return as_result<std::vector<Image>>(r, read_images_into); }
// The reader used for the links inside an image also serves here for a list standing alone.
Result<std::vector<Link>> read_links(JsonReader& r) { return as_result<std::vector<Link>>(r, read_links_into); }
Result<std::vector<Decision>> read_decisions(JsonReader& r) {
  return as_result<std::vector<Decision>>(r, read_decisions_into);
}
Result<std::vector<Ruler>> read_rulers(JsonReader& r) { return as_result<std::vector<Ruler>>(r, read_rulers_into); }
Result<std::vector<Standard>> read_standards(JsonReader& r) {
  return as_result<std::vector<Standard>>(r, read_standards_into);
}

// The analysis is nested under "spot" and the user's choices stand beside it, so the measured data
// and the naming stay apart in the text.
void write_spot_row(const SpotRow& row, JsonWriter& w) {
  w.begin_object();
  w.key("spot");
  write_spot(row.spot, w);
  w.key("phase");
  w.string(row.phase);
  w.key("population");
  w.string(row.population);
  w.key("include");
  w.boolean(row.include);
  w.key("reason");
  w.string(row.reason);
  w.end_object();
}

// The two rotation flags are written even when false, although the reader could do without them,
// so an image has one form of text whatever file it came from.
void write_image(const Image& m, JsonWriter& w) {
  w.begin_object();
  w.key("path");
  w.string(m.path);
  w.key("name");
  w.string(m.name);
  w.key("mag");
  w.f64(m.mag);
  w.key("pixel_um");
  w.f64(m.pixel_um);
  w.key("rotation");
  w.f64(m.rotation);
  w.key("stage");
  write_f64_array(m.stage.data(), 2, w);
  w.key("full");
  write_f64_array(m.full.data(), 2, w);
  w.key("signal");
  w.string(m.signal);
  w.key("time");
  w.string(m.time);
  w.key("links");
  // Links keep their order, and an image without any gets an empty array, because "links" is a
  // required member.
  w.begin_array();
  for (const Link& l : m.links) write_link(l, w);
  w.end_array();
  w.key("flip_x");
  w.boolean(m.flip_x);
  w.key("flip_y");
  w.boolean(m.flip_y);
  w.key("reverse_rotation");
  w.boolean(m.reverse_rotation);
  w.key("ignore_rotation");
  w.boolean(m.ignore_rotation);
  w.end_object();
}

void write_decision(const Decision& d, JsonWriter& w) {
  w.begin_object();
  w.key("spot");
  w.string(d.spot);
  w.key("image");
  w.string(d.image);
  w.key("confirmed");
  w.boolean(d.confirmed);
  w.key("reason");
  w.string(d.reason);
  w.end_object();
}

// The pairs go out as 32-bit numbers to match the reader.
void write_ruler(const Ruler& u, JsonWriter& w) {
  w.begin_object();
  w.key("image");
  w.string(u.image);
  w.key("a");
  write_f32_pair(u.a, w);
  w.key("b");
  write_f32_pair(u.b, w);
  w.end_object();
}

// The array has no component names, so the meaning of each number rests on the component order
// staying the same between saving and loading.
void write_standard(const Standard& s, JsonWriter& w) {
  w.begin_object();
  w.key("name");
  w.string(s.name);
  w.key("reference");
  write_composition(s.reference, w);
  w.end_object();
}

}  // namespace quarvel
