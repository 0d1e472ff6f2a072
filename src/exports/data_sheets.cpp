/*
 * Turns the document and the project into rows of text cells, one independent builder for each
 * sheet. Raw data, mineral formulae and images are read from the document's analyses, while the
 * final sheet is read from the project's phases. The builders only read their input and share no
 * state beyond the small helpers for ids, id lists and extremes. Cells are placed by position, so
 * a header and the code that fills the rows under it must change together.
 */
#include "exports/data_sheets.h"

#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <unordered_map>
#include <utility>

#include "core/checks/evidence_text.h"
#include "core/balance/formulae.h"
#include "core/phase_id/phase_candidates.h"
#include "core/instruments/spot_on_image.h"
#include "core/text.h"

namespace quarvel {
namespace {

// The user's decisions are looked up by this same text in image_rows, so a change of its form
// would leave them unmatched.
std::string analysis_id(const Spot& spot) { return spot.sample + "/" + std::to_string(spot.no); }

// A spreadsheet cell holds at most 32,767 characters.
constexpr std::size_t CELL_TEXT_LIMIT = 32767;

// The row's label, then the ids joined by "; ". A phase of thousands of
// analyses would pass what one cell holds and the whole workbook would be
// refused, so the list goes on in the next cell, broken between two ids.
TextRow id_list_row(std::string label, const std::vector<std::string>& ids) {
  constexpr std::string_view separator = "; ";
  TextRow row = {std::move(label), std::string()};
  std::size_t length = 0;  // characters in row.back()
  bool cell_started = false;
  for (const auto& id : ids) {
    const std::size_t id_length = utf8_length(id);
    // Lengths are counted in characters, not bytes. At 32,760 characters an id of 5 still fits
    // with its separator, and one of 6 opens a new cell. The separator is dropped at the break. An
    // id that is itself over the limit is not split, since the test applies only to a cell already
    // begun.
    if (cell_started && length + separator.size() + id_length > CELL_TEXT_LIMIT) {
      row.emplace_back();
      length = 0;
      cell_started = false;
    }
    if (cell_started) {
      row.back() += separator;
      length += separator.size();
    }
    row.back() += id;
    length += id_length;
    cell_started = true;
  }
  return row;
}

// The smallest (or largest) value of each component, passing over values that
// are not a number; NaN where every value is one.
Composition extreme(const std::vector<Composition>& comps, bool largest) {
  Composition out;
  out.fill(std::numeric_limits<double>::quiet_NaN());
  for (const auto& c : comps)
    for (std::size_t k = 0; k < N_COMPONENTS; ++k) {
      if (std::isnan(c[k])) continue;
      // A NaN in out means no number has been seen yet for that component, so the first one is
      // taken whatever its size.
      if (std::isnan(out[k]) || (largest ? c[k] > out[k] : c[k] < out[k])) out[k] = c[k];
    }
  return out;
}

}  // namespace

TextRow oxide_row(std::string_view label, const Composition& values, bool with_total) {
  TextRow row;
  row.reserve(N_COMPONENTS + 2);
  row.emplace_back(label);
  // final_rows writes its column heads in this same order, which keeps each value under its own
  // name.
  for (std::size_t k : FINAL_OXIDE_ORDER) row.push_back(fmt_plain(values[k]));
  if (with_total) row.push_back(fmt_plain(composition_total(values)));
  return row;
}

std::vector<TextRow> raw_data_rows(const Doc& doc) {
  // Oxide columns: the fixed ones, then every other name in the order first
  // met; names match without regard to ASCII case and are not folded.
  std::vector<std::string> columns(RAW_OXIDE_COLUMNS.begin(), RAW_OXIDE_COLUMNS.end());
  std::unordered_map<std::string, std::size_t> column_of;
  for (std::size_t i = 0; i < columns.size(); ++i) column_of.emplace(ascii_lowercase(columns[i]), i);
  // The index passed to emplace is the size before push_back, so a new name maps to the column it
  // is about to receive: the first one beyond the eleven fixed columns gets 11. A later spelling
  // that differs only in case finds the existing entry, and the header keeps the first spelling.
  for (const auto& row : doc.spots)
    for (const auto& [name, value] : row.spot.oxides)
      if (column_of.emplace(ascii_lowercase(name), columns.size()).second) columns.push_back(name);

  std::vector<TextRow> rows;
  rows.reserve(doc.spots.size() + 1);
  TextRow header = {"Spot", "Sample", "Group", "No", "Phase", "Population", "Included", "Reason", "Total rule"};
  header.insert(header.end(), columns.begin(), columns.end());
  header.emplace_back("Total");
  header.emplace_back("Comment");
  rows.push_back(std::move(header));

  // The number of header cells before the oxide block; it must change with that list.
  constexpr std::size_t FIRST_OXIDE = 9;
  for (const auto& row : doc.spots) {
    const Spot& s = row.spot;
    // The row is made at full width with empty cells, so an oxide the analysis lacks stays blank
    // and is not shown as 0.
    TextRow out(FIRST_OXIDE + columns.size() + 2);
    out[0] = analysis_id(s);
    out[1] = s.sample;
    out[2] = s.group;
    out[3] = std::to_string(s.no);
    out[4] = row.phase;
    out[5] = row.population;
    out[6] = row.include ? "yes" : "no";
    out[7] = row.reason;
    out[8] = std::string(total_rule_text(row.phase, s.total));
    std::vector<bool> filled(columns.size(), false);
    for (const auto& [name, value] : s.oxides) {
      // The lookup cannot fail, because the pass over the same analyses above entered every name.
      const std::size_t col = column_of.at(ascii_lowercase(name));
      if (filled[col]) continue;  // the first entry of a name counts
      filled[col] = true;
      out[FIRST_OXIDE + col] = fmt_plain(value);
    }
    out[FIRST_OXIDE + columns.size()] = fmt_plain(s.total);
    out[FIRST_OXIDE + columns.size() + 1] = s.comment;
    rows.push_back(std::move(out));
  }
  return rows;
}

// Each phase gives a block of its own: a summary row, the column heads, the mean, the spread, the
// minor analytes, the analysis ids and an empty row as divider. Without phases the result is
// empty.
std::vector<TextRow> final_rows(const Project& project) {
  std::vector<TextRow> rows;
  TextRow columns = {"wt.%"};
  for (std::size_t k : FINAL_OXIDE_ORDER) columns.emplace_back(COMPONENTS[k]);
  columns.emplace_back("Total");
  for (const auto& entry : project.phases) {
    rows.push_back({entry.phase.name, entry.choice, "n = " + std::to_string(entry.spots.size()),
                    formula_summary(entry.choice, entry.phase.comp)});
    rows.push_back(columns);
    rows.push_back(oxide_row("Mean", entry.phase.comp, true));
    if (entry.sd) rows.push_back(oxide_row("SD", *entry.sd, false));
    // Without analyses extreme would return only NaN, so both rows are left out.
    if (!entry.spots.empty()) {
      rows.push_back(oxide_row("Min", extreme(entry.spots, false), false));
      rows.push_back(oxide_row("Max", extreme(entry.spots, true), false));
    }
    for (const auto& minor : entry.minor)
      rows.push_back({minor.name + " mean (wt.%)", fmt_plain(minor.mean),
                      minor.sd ? "SD " + fmt_fixed(*minor.sd, 4) : std::string(), "n = " + std::to_string(minor.n)});
    rows.push_back(id_list_row("Analyses", entry.spot_ids));
    rows.emplace_back();
  }
  return rows;
}

// An analysis gets a row only if it is included, its phase has a formula basis and its cations can
// be computed; otherwise it is passed over without a note.
std::vector<TextRow> mineral_formula_rows(const Doc& doc) {
  std::vector<TextRow> rows;
  rows.push_back({"Spot", "Phase", "Oxygens", "Si", "Ti", "Al", "Cr", "Fe", "Mn", "Mg", "Ca", "Na", "K", "P",
                  "Cation sum", "Ideal cations", "Fe3+/total Fe (Droop 1987)", "End-members"});
  for (const auto& row : doc.spots) {
    if (!row.include) continue;
    const Composition comp = spot_composition(row.spot);
    std::optional<std::pair<double, double>> basis = ideal_formula(row.phase);
    // The basis is a pair of oxygens and ideal cations. These two phase names fall back to 4
    // oxygens and 3 cations, the spinel formula, when ideal_formula has no entry for them. The
    // names must match exactly.
    if (!basis && (row.phase == "Magnetite series" || row.phase == "Chromite/Cr-spinel")) basis = {4.0, 3.0};
    if (!basis) continue;
    const auto cations = cations_per_formula(comp, basis->first);
    if (!cations) continue;
    TextRow out = {analysis_id(row.spot), row.phase, fmt_plain(basis->first)};
    // The header names eleven elements from Si to P for these cells, so the order of the cations
    // has to agree with it.
    for (double c : cations->cations) out.push_back(fmt_fixed(c, 4));
    out.push_back(fmt_fixed(cations->total, 4));
    out.push_back(fmt_plain(basis->second));
    const auto fe3 = droop_fe3_ratio(row.phase, comp);
    // A ratio that cannot be given leaves an empty cell, which keeps it apart from a computed
    // zero.
    out.push_back(fe3 ? fmt_fixed(*fe3, 3) : std::string());
    out.push_back(formula_summary(row.phase, comp));
    rows.push_back(std::move(out));
  }
  return rows;
}

std::vector<TextRow> image_rows(const Doc& doc) {
  std::vector<TextRow> rows;
  rows.push_back({"Spot", "Image", "Magnification", "Association (metadata)", "x (pixel)", "y (pixel)",
                  "User verdict", "Reason"});
  // The first decision for each analysis and image name answers.
  std::map<std::pair<std::string_view, std::string_view>, const Decision*> decisions;
  // The keys are views into the strings of doc.decisions, so the document must stay unchanged
  // while the map is in use.
  for (const auto& d : doc.decisions) decisions.emplace(std::pair<std::string_view, std::string_view>(d.spot, d.image), &d);
  // One index for each image, in the same order as doc.images, built once here and reused for
  // every analysis in the nested loop.
  std::vector<ImageLinkIndex> links;
  links.reserve(doc.images.size());
  for (const auto& image : doc.images) links.emplace_back(image);
  for (const auto& row : doc.spots) {
    const std::string id = analysis_id(row.spot);
    for (std::size_t i = 0; i < doc.images.size(); ++i) {
      const Image& image = doc.images[i];
      const SpotImageEvidence evidence = locate_spot_on_image(image, links[i], row.spot);
      // These two outcomes give no row; every other one is listed, even where no position can be
      // computed.
      if (evidence == SpotImageEvidence::Outside || evidence == SpotImageEvidence::NoMetadata) continue;
      std::string x = "NaN", y = "NaN";
      if (const auto f = spot_frame_position(image, row.spot)) {
        // The position is a fraction of the frame, scaled by the full image size: 0.25 on a width
        // of 1024 gives 256.0.
        x = fmt_fixed((*f)[0] * image.full[0], 1);
        y = fmt_fixed((*f)[1] * image.full[1], 1);
      }
      const auto found = decisions.find({id, image.name});
      // An analysis not yet judged gets an empty verdict, distinct from a rejected one.
      const Decision* d = found == decisions.end() ? nullptr : found->second;
      rows.push_back({id, image.name, fmt_plain(image.mag), std::string(evidence_text(evidence)), std::move(x),
                      std::move(y), d == nullptr ? std::string() : (d->confirmed ? "confirmed" : "rejected"),
                      d == nullptr ? std::string() : d->reason});
    }
  }
  return rows;
}

}  // namespace quarvel
