#pragma once
// The JSON form of the calculation inputs (Project and its records) in both
// directions. Each reader takes the JSON reader positioned before a value
// (blanks may precede it), reads exactly that value in the object or the array
// form, and leaves the reader directly after it; on a fault it returns the
// reader's message with its position, and nothing of the record.
#include <string>
#include <utility>
#include <vector>

#include "core/balance/composition.h"
#include "core/balance/project.h"
#include "base/result.h"
#include "json/reader.h"
#include "json/writer.h"

namespace quarvel {

Result<Project> read_project(JsonReader& r);
Result<Meta> read_meta(JsonReader& r);
Result<Charge> read_charge(JsonReader& r);
Result<Geometry> read_geometry(JsonReader& r);
Result<FitKind> read_fit_kind(JsonReader& r);
Result<Spec> read_spec(JsonReader& r);
Result<Phase> read_phase(JsonReader& r);
Result<std::vector<Material>> read_materials(JsonReader& r);
Result<std::vector<Extra>> read_extra_rows(JsonReader& r);
Result<std::vector<PhaseEntry>> read_phase_entries(JsonReader& r);
// Two-element arrays [name, value].
Result<std::vector<OxidePair>> read_name_value_pairs(JsonReader& r);
// Four-element rows [name, mean, sd or null, n].
Result<std::vector<MinorMean>> read_minor_means(JsonReader& r);
Result<std::vector<std::string>> read_text_list(JsonReader& r);

// The value of the member "runs" of a run-series file: an array of [file name,
// project] pairs, in file order, read with a reader over the file's bytes.
Result<std::vector<std::pair<std::string, Project>>> read_series_runs(JsonReader& r);

// Appends the compact text of the project, from its opening to its closing
// brace.
void write_project_compact(const Project& project, std::string& out);
// Writes the project as the next value of a pretty writer: after the key of
// its member, or as an element of a list.
void write_project_pretty(const Project& project, JsonWriter& w);
// The compact text of the project alone (the stale-results reference).
std::string project_to_json(const Project& project);
// Writes the project in the writer's own layout.
void write_project(const Project& project, JsonWriter& w);

// Shared with the other records of the document.
bool read_composition_into(JsonReader& r, Composition& out);
bool read_name_value_pairs_into(JsonReader& r, std::vector<OxidePair>& out);
void write_composition(const Composition& c, JsonWriter& w);
void write_name_value_pairs(const std::vector<OxidePair>& pairs, JsonWriter& w);

}  // namespace quarvel
