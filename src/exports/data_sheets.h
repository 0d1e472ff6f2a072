#pragma once
// The workbook's data sheets, as rows of text cells: every imported analysis as
// measured and named ("Raw data"), each phase mean with its spread and minor
// analytes ("Final"), cations per formula unit of the included mineral analyses
// ("Mineral formulae"), and each analysis on each BSE image ("Images").
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "core/balance/composition.h"
#include "core/balance/project.h"
#include "document/doc.h"
#include "exports/text_table.h"

namespace quarvel {

// Cr2O3 before Al2O3, unlike COMPONENTS.
inline constexpr std::array<std::size_t, N_COMPONENTS> FINAL_OXIDE_ORDER = {
    SIO2, TIO2, CR2O3, AL2O3, FEOT, MNO, MGO, CAO, NA2O, K2O, P2O5, OTHER, H2O, CO2};

// The oxide columns that always open the oxide block of "Raw data".
inline constexpr std::array<std::string_view, 11> RAW_OXIDE_COLUMNS = {
    "SiO2", "TiO2", "Cr2O3", "Al2O3", "FeO", "MnO", "NiO", "MgO", "CaO", "Na2O", "K2O"};

// The label, the 14 values in FINAL_OXIDE_ORDER, and their sum when asked.
TextRow oxide_row(std::string_view label, const Composition& values, bool with_total);

// Each builder returns the header row first.
std::vector<TextRow> raw_data_rows(const Doc& doc);
std::vector<TextRow> final_rows(const Project& project);
std::vector<TextRow> mineral_formula_rows(const Doc& doc);
std::vector<TextRow> image_rows(const Doc& doc);

}  // namespace quarvel
