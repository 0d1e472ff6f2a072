/*
 * Turns a Project and its nested records into JSON text and back. Reading runs top down: each
 * record reader hands a member table and a callback to read_json_record, and the callback sends
 * the member's index to the reader of that field. The inner readers fill an object in place and
 * return false on a fault, with the message held by the JsonReader; the outer Result functions
 * wrap them and drop a half-filled value. Writing mirrors this with one writer per record, in the
 * same member order as the tables. A table, its switch and its writer therefore have to be changed
 * together.
 */
#include "document/project_json.h"

#include <cstdint>
#include <limits>

#include "json/record.h"

namespace quarvel {

namespace {

// Upper bounds for read_unsigned. They are equal where size_t has 64 bits; on a narrower platform
// the second refuses values that would not fit an index or a count.
constexpr std::uint64_t U64_MAX = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint64_t USIZE_MAX = std::numeric_limits<std::size_t>::max();

// The position of a name is used as an index into ALL_GEOMETRIES, so both must have the same
// order. The writer takes its text from geometry_name, which has to give these spellings for a
// saved file to load again.
constexpr std::string_view GEOMETRY_NAMES[] = {"Single", "Bilayer", "SandwichABA", "SandwichABC"};
// Tied in the same way to ALL_FIT_KINDS when reading and to fit_kind_name when writing.
constexpr std::string_view FIT_KIND_NAMES[] = {"Wet", "Dry", "SelectedRaw", "SelectedNorm", "ClosedFe"};

// The position of a member is the index its reader's switch receives: "melt" stands fifth, so it
// arrives as case 4 in read_project_into. Inserting a member in the middle renumbers the cases
// after it, and it also shifts the places in the array form.
constexpr JsonMember PROJECT_MEMBERS[] = {
    required("software"), required("meta"), required("charge"), required("phases"),
    nullable("melt"),     required("spec"), required("source"), required("joint_tol"),
    required("seed"),     required("draws"), defaulted("cipw_fe3"), defaulted("mc_single"),
};
// The element count is plain text, not derived from the table, so a new member means editing it as
// well.
constexpr JsonRecordShape PROJECT_SHAPE{"struct Project", "struct Project with 12 elements", PROJECT_MEMBERS};

constexpr JsonMember META_MEMBERS[] = {
    required("run_id"), required("pressure"), required("temperature"),          required("duration"),
    required("capsule"), required("liner"),   required("sample_metal_contact"), required("notes"),
};
constexpr JsonRecordShape META_SHAPE{"struct Meta", "struct Meta with 8 elements", META_MEMBERS};

// Only "weigh_sd" may be left out; read_charge_into presets it to 0.
constexpr JsonMember CHARGE_MEMBERS[] = {
    required("geometry"), required("materials"), required("masses"), required("loads_known"), defaulted("weigh_sd"),
};
constexpr JsonRecordShape CHARGE_SHAPE{"struct Charge", "struct Charge with 5 elements", CHARGE_MEMBERS};

constexpr JsonMember MATERIAL_MEMBERS[] = {
    required("name"), required("comp"), defaulted("minor"), defaulted("sd"),
};
constexpr JsonRecordShape MATERIAL_SHAPE{"struct Material", "struct Material with 4 elements", MATERIAL_MEMBERS};

// "sd" may be null, which stands for no spread at all and differs from a composition of zeros.
constexpr JsonMember PHASE_ENTRY_MEMBERS[] = {
    required("phase"),    required("choice"), required("domain"), required("spots"),
    required("spot_ids"), nullable("sd"),     defaulted("minor"),
};
constexpr JsonRecordShape PHASE_ENTRY_SHAPE{"struct PhaseEntry", "struct PhaseEntry with 7 elements",
                                            PHASE_ENTRY_MEMBERS};

constexpr JsonMember PHASE_MEMBERS[] = {
    required("name"), required("comp"), required("active"), required("restore"), nullable("k_override"),
};
constexpr JsonRecordShape PHASE_SHAPE{"struct Phase", "struct Phase with 5 elements", PHASE_MEMBERS};

constexpr JsonMember SPEC_MEMBERS[] = {
    required("selected_dry"), required("full"), required("subset"), required("scale"), defaulted("extra"),
};
constexpr JsonRecordShape SPEC_SHAPE{"struct Spec", "struct Spec with 5 elements", SPEC_MEMBERS};

constexpr JsonMember EXTRA_MEMBERS[] = {required("name"), required("fit"), required("scale")};
constexpr JsonRecordShape EXTRA_SHAPE{"struct Extra", "struct Extra with 3 elements", EXTRA_MEMBERS};

// Wording of what was expected, for the fault message. The 14 is fixed text while the readers pass
// N_COMPONENTS as the length, so the two have to be kept in step.
constexpr std::string_view LENGTH_14 = "an array of length 14";
constexpr std::string_view LENGTH_3 = "an array of length 3";
constexpr std::string_view TUPLE_2 = "a tuple of size 2";
constexpr std::string_view TUPLE_4 = "a tuple of size 4";

// Adapts an in-place reader to the Result form. The value starts value-initialised, and after a
// fault only the reader's error is returned, so a caller never sees a partly read record.
template <class T, class Fn>
Result<T> as_result(JsonReader& r, Fn&& read) {
  T value{};
  if (read(r, value)) return value;
  return r.error();
}

// The bound is checked while reading, which is why the casts from the 64-bit value to size_t
// elsewhere lose nothing.
bool read_usize(JsonReader& r, std::uint64_t& out) { return r.read_unsigned(out, USIZE_MAX, "usize"); }

// take_null reports two things: its return value tells whether reading may go on, and the flag
// whether a null was there. The old value is dropped before the number is read, so a fault leaves
// the optional empty.
bool read_optional_index(JsonReader& r, std::optional<std::size_t>& out) {
  bool none = false;
  if (!r.take_null(none)) return false;
  out.reset();
  if (none) return true;
  std::uint64_t v = 0;
  if (!read_usize(r, v)) return false;
  out = static_cast<std::size_t>(v);
  return true;
}

// A number that may hold no value: null is none here, never not-a-number.
bool read_optional_f64(JsonReader& r, std::optional<double>& out) {
  bool none = false;
  if (!r.take_null(none)) return false;
  out.reset();
  if (none) return true;
  double v = 0.0;
  if (!r.read_f64(v)) return false;
  out = v;
  return true;
}

// The element is appended first and then read in place. After a fault the list still ends with the
// unfinished element, so its contents count only when true is returned.
bool read_text_list_into(JsonReader& r, std::vector<std::string>& out) {
  out.clear();
  return read_json_list(r, [&](JsonReader& r) {
    out.emplace_back();
    return r.read_string(out.back());
  });
}

// Each flag passes through a local, so an element changes only once its value has been read.
bool read_flags_into(JsonReader& r, std::array<bool, N_COMPONENTS>& out) {
  return read_json_fixed(r, N_COMPONENTS, LENGTH_14, [&](JsonReader& r, std::size_t i) {
    bool v = false;
    if (!r.read_bool(v)) return false;
    out[i] = v;
    return true;
  });
}

bool read_triple_into(JsonReader& r, std::array<double, 3>& out) {
  return read_json_fixed(r, 3, LENGTH_3, [&](JsonReader& r, std::size_t i) { return r.read_f64(out[i]); });
}

// Each row is an array whose places have fixed meanings, without keys; write_phase_entry puts out
// the same four in the same order.
bool read_minor_means_into(JsonReader& r, std::vector<MinorMean>& out) {
  out.clear();
  return read_json_list(r, [&](JsonReader& r) {
    // The reference stays valid because nothing is appended to the list until this row is
    // finished.
    MinorMean& m = out.emplace_back();
    return read_json_fixed(r, 4, TUPLE_4, [&](JsonReader& r, std::size_t i) {
      switch (i) {
        case 0: return r.read_string(m.name);
        case 1: return r.read_f64(m.mean);
        case 2: return read_optional_f64(r, m.sd);
        // The last place, index 3, is a count and goes through the range check for size_t.
        default: {
          std::uint64_t n = 0;
          if (!read_usize(r, n)) return false;
          m.n = n;
          return true;
        }
      }
    });
  });
}

// The eight members are all strings, so a table of pointers replaces the switch. Its order must be
// that of META_MEMBERS: index 6 is "sample_metal_contact" in both, and swapping two entries would
// silently exchange their texts.
bool read_meta_into(JsonReader& r, Meta& m) {
  std::string* fields[] = {&m.run_id,  &m.pressure, &m.temperature,          &m.duration,
                           &m.capsule, &m.liner,    &m.sample_metal_contact, &m.notes};
  return read_json_record(r, META_SHAPE, [&](JsonReader& r, std::size_t i) { return r.read_string(*fields[i]); });
}

// The enum is assigned only after the name was recognised, so an unknown name leaves it as it was.
// For example, "Bilayer" gives index 1 and so ALL_GEOMETRIES[1].
bool read_geometry_into(JsonReader& r, Geometry& g) {
  std::size_t index = 0;
  if (!r.read_variant(GEOMETRY_NAMES, index)) return false;
  g = ALL_GEOMETRIES[index];
  return true;
}

bool read_fit_kind_into(JsonReader& r, FitKind& k) {
  std::size_t index = 0;
  if (!r.read_variant(FIT_KIND_NAMES, index)) return false;
  k = ALL_FIT_KINDS[index];
  return true;
}

// The defaulted members get their values before the read, because the callback may not run for a
// member that is left out. A material without "sd" thus ends with a spread of zero for every
// component.
bool read_material_into(JsonReader& r, Material& m) {
  m.minor.clear();
  m.sd.fill(0.0);
  return read_json_record(r, MATERIAL_SHAPE, [&](JsonReader& r, std::size_t i) {
    switch (i) {
      case 0: return r.read_string(m.name);
      case 1: return read_composition_into(r, m.comp);
      case 2: return read_name_value_pairs_into(r, m.minor);
      // The default label takes the last member, here and in the other record readers. A member
      // added to the table without a case of its own would land here and be read as a composition.
      default: return read_composition_into(r, m.sd);
    }
  });
}

bool read_materials_into(JsonReader& r, std::vector<Material>& out) {
  out.clear();
  return read_json_list(r, [&](JsonReader& r) { return read_material_into(r, out.emplace_back()); });
}

// Without "weigh_sd" the weighing spread is zero.
bool read_charge_into(JsonReader& r, Charge& c) {
  c.weigh_sd = 0.0;
  return read_json_record(r, CHARGE_SHAPE, [&](JsonReader& r, std::size_t i) {
    switch (i) {
      case 0: return read_geometry_into(r, c.geometry);
      case 1: return read_materials_into(r, c.materials);
      case 2: return read_triple_into(r, c.masses);
      case 3: return r.read_bool(c.loads_known);
      default: return r.read_f64(c.weigh_sd);
    }
  });
}

// The override is optional: it is emptied first, so both a null and an absent member leave none.
bool read_phase_into(JsonReader& r, Phase& p) {
  p.k_override.reset();
  return read_json_record(r, PHASE_SHAPE, [&](JsonReader& r, std::size_t i) {
    switch (i) {
      case 0: return r.read_string(p.name);
      case 1: return read_composition_into(r, p.comp);
      case 2: return r.read_bool(p.active);
      case 3: return r.read_bool(p.restore);
      default: return read_optional_f64(r, p.k_override);
    }
  });
}

// Two members need no value in the text: the spread then stays empty and the list of minor means
// stays without rows.
bool read_phase_entry_into(JsonReader& r, PhaseEntry& e) {
  e.sd.reset();
  e.minor.clear();
  return read_json_record(r, PHASE_ENTRY_SHAPE, [&](JsonReader& r, std::size_t i) {
    switch (i) {
      case 0: return read_phase_into(r, e.phase);
      case 1: return r.read_string(e.choice);
      case 2: return r.read_string(e.domain);
      // The compositions are read straight into the list. Their number is not compared with that
      // of the spot ids, which are read on their own.
      case 3:
        e.spots.clear();
        return read_json_list(r, [&](JsonReader& r) { return read_composition_into(r, e.spots.emplace_back()); });
      case 4: return read_text_list_into(r, e.spot_ids);
      case 5: {
        bool none = false;
        if (!r.take_null(none)) return false;
        e.sd.reset();
        if (none) return true;
        // emplace creates the composition inside the optional, and the numbers are read into it
        // directly. If one fails, the optional is left holding an incomplete composition, which
        // the false result tells the caller to discard.
        return read_composition_into(r, e.sd.emplace());
      }
      default: return read_minor_means_into(r, e.minor);
    }
  });
}

bool read_phase_entries_into(JsonReader& r, std::vector<PhaseEntry>& out) {
  out.clear();
  return read_json_list(r, [&](JsonReader& r) { return read_phase_entry_into(r, out.emplace_back()); });
}

// Only name, fit and scale travel through the text, the same three that write_spec puts out.
bool read_extra_into(JsonReader& r, Extra& x) {
  // The fields the evaluation fills are never saved and start empty.
  x.bulk = 0.0;
  x.phase_values.clear();
  x.phase_sd.clear();
  return read_json_record(r, EXTRA_SHAPE, [&](JsonReader& r, std::size_t i) {
    switch (i) {
      case 0: return r.read_string(x.name);
      case 1: return r.read_bool(x.fit);
      default: return r.read_f64(x.scale);
    }
  });
}

bool read_extra_rows_into(JsonReader& r, std::vector<Extra>& out) {
  out.clear();
  return read_json_list(r, [&](JsonReader& r) { return read_extra_into(r, out.emplace_back()); });
}

// "extra" may be absent, so the list is cleared up front; the other four members are required.
bool read_spec_into(JsonReader& r, Spec& s) {
  s.extra.clear();
  return read_json_record(r, SPEC_SHAPE, [&](JsonReader& r, std::size_t i) {
    switch (i) {
      case 0: return r.read_bool(s.selected_dry);
      case 1: return read_flags_into(r, s.full);
      case 2: return read_flags_into(r, s.subset);
      case 3: return read_composition_into(r, s.scale);
      default: return read_extra_rows_into(r, s.extra);
    }
  });
}

// These three are the members that may be absent. An absent or null melt means none is chosen; the
// melt index is not compared with the number of phases here.
bool read_project_into(JsonReader& r, Project& p) {
  p.melt.reset();
  p.cipw_fe3 = 0.0;
  p.mc_single = false;
  return read_json_record(r, PROJECT_SHAPE, [&](JsonReader& r, std::size_t i) {
    switch (i) {
      case 0: return r.read_string(p.software);
      case 1: return read_meta_into(r, p.meta);
      case 2: return read_charge_into(r, p.charge);
      case 3: return read_phase_entries_into(r, p.phases);
      case 4: return read_optional_index(r, p.melt);
      case 5: return read_spec_into(r, p.spec);
      case 6: return read_fit_kind_into(r, p.source);
      case 7: return r.read_f64(p.joint_tol);
      // The seed may use the full 64-bit range, so it is read with its own bound and not with the
      // one for counts.
      case 8: return r.read_unsigned(p.seed, U64_MAX, "u64");
      case 9: {
        // Read through a 64-bit local because read_usize takes a reference to exactly that type,
        // which size_t need not be.
        std::uint64_t draws = 0;
        if (!read_usize(r, draws)) return false;
        p.draws = draws;
        return true;
      }
      case 10: return r.read_f64(p.cipw_fe3);
      default: return r.read_bool(p.mc_single);
    }
  });
}

// --- Writing ---

void write_flags(const std::array<bool, N_COMPONENTS>& flags, JsonWriter& w) {
  w.begin_array();
  for (bool f : flags) w.boolean(f);
  w.end_array();
}

// An absent value is written as null and not left out, which keeps the place of every later
// element in a row such as a minor mean.
void write_optional_f64(const std::optional<double>& v, JsonWriter& w) {
  if (v)
    w.f64(*v);
  else
    w.null();
}

// The keys have to be spelled as in META_MEMBERS, since the reader finds the fields by these
// names.
void write_meta(const Meta& m, JsonWriter& w) {
  w.begin_object();
  w.key("run_id");
  w.string(m.run_id);
  w.key("pressure");
  w.string(m.pressure);
  w.key("temperature");
  w.string(m.temperature);
  w.key("duration");
  w.string(m.duration);
  w.key("capsule");
  w.string(m.capsule);
  w.key("liner");
  w.string(m.liner);
  w.key("sample_metal_contact");
  w.string(m.sample_metal_contact);
  w.key("notes");
  w.string(m.notes);
  w.end_object();
}

void write_material(const Material& m, JsonWriter& w) {
  w.begin_object();
  w.key("name");
  w.string(m.name);
  w.key("comp");
  write_composition(m.comp, w);
  w.key("minor");
  write_name_value_pairs(m.minor, w);
  w.key("sd");
  write_composition(m.sd, w);
  w.end_object();
}

// The spread of the weighing is written even when it is zero, so the text does not depend on
// whether the member was present when the charge was loaded.
void write_charge(const Charge& c, JsonWriter& w) {
  w.begin_object();
  w.key("geometry");
  w.string(geometry_name(c.geometry));
  w.key("materials");
  w.begin_array();
  for (const Material& m : c.materials) write_material(m, w);
  w.end_array();
  w.key("masses");
  w.begin_array();
  for (double m : c.masses) w.f64(m);
  w.end_array();
  w.key("loads_known");
  w.boolean(c.loads_known);
  w.key("weigh_sd");
  w.f64(c.weigh_sd);
  w.end_object();
}

void write_phase(const Phase& p, JsonWriter& w) {
  w.begin_object();
  w.key("name");
  w.string(p.name);
  w.key("comp");
  write_composition(p.comp, w);
  w.key("active");
  w.boolean(p.active);
  w.key("restore");
  w.boolean(p.restore);
  w.key("k_override");
  write_optional_f64(p.k_override, w);
  w.end_object();
}

// The spots, their ids, the spread and the minor means are stored as they stand, so loading a
// project does not average the analyses again.
void write_phase_entry(const PhaseEntry& e, JsonWriter& w) {
  w.begin_object();
  w.key("phase");
  write_phase(e.phase, w);
  w.key("choice");
  w.string(e.choice);
  w.key("domain");
  w.string(e.domain);
  w.key("spots");
  w.begin_array();
  for (const Composition& c : e.spots) write_composition(c, w);
  w.end_array();
  w.key("spot_ids");
  w.begin_array();
  for (const std::string& id : e.spot_ids) w.string(id);
  w.end_array();
  w.key("sd");
  if (e.sd)
    write_composition(*e.sd, w);
  else
    w.null();
  w.key("minor");
  w.begin_array();
  // Rows are written as [name, mean, sd or null, n]. One without a spread could read ["Ni", 0.5,
  // null, 3] in compact form.
  for (const MinorMean& m : e.minor) {
    w.begin_array();
    w.string(m.name);
    w.f64(m.mean);
    write_optional_f64(m.sd, w);
    w.u64(m.n);
    w.end_array();
  }
  w.end_array();
  w.end_object();
}

void write_spec(const Spec& s, JsonWriter& w) {
  w.begin_object();
  w.key("selected_dry");
  w.boolean(s.selected_dry);
  w.key("full");
  write_flags(s.full, w);
  w.key("subset");
  write_flags(s.subset, w);
  w.key("scale");
  write_composition(s.scale, w);
  w.key("extra");
  w.begin_array();
  // The values the evaluation filled in are passed over, so a calculation that changes only those
  // leaves the text of the project the same.
  for (const Extra& x : s.extra) {
    w.begin_object();
    w.key("name");
    w.string(x.name);
    w.key("fit");
    w.boolean(x.fit);
    w.key("scale");
    w.f64(x.scale);
    w.end_object();
  }
  w.end_array();
  w.end_object();
}

}  // namespace

// Overwrites the elements one by one, so after a fault those before the bad one already hold new
// values.
bool read_composition_into(JsonReader& r, Composition& out) {
  return read_json_fixed(r, N_COMPONENTS, LENGTH_14, [&](JsonReader& r, std::size_t i) { return r.read_f64(out[i]); });
}

// Pairs are appended in text order and repeated names are kept, since nothing here looks for an
// earlier pair of the same name.
bool read_name_value_pairs_into(JsonReader& r, std::vector<OxidePair>& out) {
  out.clear();
  return read_json_list(r, [&](JsonReader& r) {
    OxidePair& pair = out.emplace_back();
    return read_json_fixed(r, 2, TUPLE_2, [&](JsonReader& r, std::size_t i) {
      return i == 0 ? r.read_string(pair.first) : r.read_f64(pair.second);
    });
  });
}

void write_composition(const Composition& c, JsonWriter& w) {
  w.begin_array();
  for (double v : c) w.f64(v);
  w.end_array();
}

// Each pair becomes a two-element array, so order and repeated names survive, which an object
// keyed by name would not ensure.
void write_name_value_pairs(const std::vector<OxidePair>& pairs, JsonWriter& w) {
  w.begin_array();
  for (const auto& [name, value] : pairs) {
    w.begin_array();
    w.string(name);
    w.f64(value);
    w.end_array();
  }
  w.end_array();
}

// From here on, each function only ties a value type to its in-place reader through as_result.
Result<Project> read_project(JsonReader& r) { return as_result<Project>(r, read_project_into); }
Result<Meta> read_meta(JsonReader& r) { return as_result<Meta>(r, read_meta_into); }
Result<Charge> read_charge(JsonReader& r) { return as_result<Charge>(r, read_charge_into); }
Result<Geometry> read_geometry(JsonReader& r) { return as_result<Geometry>(r, read_geometry_into); }
Result<FitKind> read_fit_kind(JsonReader& r) { return as_result<FitKind>(r, read_fit_kind_into); }
Result<Spec> read_spec(JsonReader& r) { return as_result<Spec>(r, read_spec_into); }
Result<Phase> read_phase(JsonReader& r) { return as_result<Phase>(r, read_phase_into); }
Result<std::vector<Material>> read_materials(JsonReader& r) {
  return as_result<std::vector<Material>>(r, read_materials_into);
}
Result<std::vector<Extra>> read_extra_rows(JsonReader& r) {
  return as_result<std::vector<Extra>>(r, read_extra_rows_into);
}
Result<std::vector<PhaseEntry>> read_phase_entries(JsonReader& r) {
  return as_result<std::vector<PhaseEntry>>(r, read_phase_entries_into);
}
Result<std::vector<OxidePair>> read_name_value_pairs(JsonReader& r) {
  return as_result<std::vector<OxidePair>>(r, read_name_value_pairs_into);
}
Result<std::vector<MinorMean>> read_minor_means(JsonReader& r) {
  return as_result<std::vector<MinorMean>>(r, read_minor_means_into);
}
Result<std::vector<std::string>> read_text_list(JsonReader& r) {
  return as_result<std::vector<std::string>>(r, read_text_list_into);
}

// Each element is a pair such as ["run1.json", {...}], whose second place is a whole project. The
// list needs no clearing because as_result starts it empty, and one faulty project makes the whole
// series fail.
Result<std::vector<std::pair<std::string, Project>>> read_series_runs(JsonReader& r) {
  using Runs = std::vector<std::pair<std::string, Project>>;
  return as_result<Runs>(r, [](JsonReader& r, Runs& runs) {
    return read_json_list(r, [&](JsonReader& r) {
      auto& run = runs.emplace_back();
      return read_json_fixed(r, 2, TUPLE_2, [&](JsonReader& r, std::size_t i) {
        return i == 0 ? r.read_string(run.first) : read_project_into(r, run.second);
      });
    });
  });
}

// Every member is written each time, with null for a missing melt. Since texts are compared to
// detect changes, a different key order or a skipped default would make equal projects look
// different.
void write_project(const Project& p, JsonWriter& w) {
  w.begin_object();
  w.key("software");
  w.string(p.software);
  w.key("meta");
  write_meta(p.meta, w);
  w.key("charge");
  write_charge(p.charge, w);
  w.key("phases");
  w.begin_array();
  for (const PhaseEntry& e : p.phases) write_phase_entry(e, w);
  w.end_array();
  w.key("melt");
  if (p.melt)
    w.u64(*p.melt);
  else
    w.null();
  w.key("spec");
  write_spec(p.spec, w);
  w.key("source");
  w.string(fit_kind_name(p.source));
  w.key("joint_tol");
  w.f64(p.joint_tol);
  w.key("seed");
  w.u64(p.seed);
  w.key("draws");
  w.u64(p.draws);
  w.key("cipw_fe3");
  w.f64(p.cipw_fe3);
  w.key("mc_single");
  w.boolean(p.mc_single);
  w.end_object();
}

// The writer works on the caller's string through a pointer, so the string has to outlive this
// call only.
void write_project_compact(const Project& project, std::string& out) {
  JsonWriter w(JsonWriter::Layout::Compact, &out);
  write_project(project, w);
}

// The layout is that of the writer passed in; nothing here switches it to pretty.
void write_project_pretty(const Project& project, JsonWriter& w) { write_project(project, w); }

std::string project_to_json(const Project& project) {
  std::string out;
  write_project_compact(project, out);
  return out;
}

}  // namespace quarvel
