#pragma once
// The two questions of the Analyses page that stand over the whole window:
// "Outliers in the phase means", asked before outliers without a note would
// enter the phase means, and "Clear analyses", asked before the analyses, the
// images and their verdicts leave the project. Each window is a small object
// whose draw function returns the user's answer; the shell applies it.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/app.h"

namespace quarvel {

inline constexpr const char* OUTLIERS_WINDOW_TITLE = "Outliers in the phase means";
inline constexpr const char* CLEAR_WINDOW_TITLE = "Clear analyses";

// At most this many analysis ids are named in the outliers sentence.
inline constexpr std::size_t OUTLIER_IDS_SHOWN = 8;

enum class OutliersAnswer : std::uint8_t { BuildAnyway, ShowThem, Cancel };
enum class ClearAnswer : std::uint8_t { Clear, Cancel };

// The first line of the outliers window for the rows listed in `unexplained`.
std::string outliers_sentence(const std::vector<SpotRow>& rows, const std::vector<std::size_t>& unexplained);
// The question of the clear window for a project of `row_count` analyses.
std::string clear_sentence(std::size_t row_count);

struct OutliersWindow {
  std::string sentence;
  // The window for the outliers of these rows as they stand now.
  static OutliersWindow for_rows(const std::vector<SpotRow>& rows);
  // Draws the window for one frame; a click outside it or Escape answers Cancel.
  std::optional<OutliersAnswer> draw() const;
};

struct ClearWindow {
  std::string sentence;
  static ClearWindow for_rows(const std::vector<SpotRow>& rows);
  std::optional<ClearAnswer> draw() const;
};

// What an answer does. Every answer closes its window.
// "Show them" lists the outliers on the Analyses page (filter Outliers, no
// text); "Build anyway" builds the phase means with them.
void apply_outliers_answer(App& app, OutliersAnswer answer);
// "Clear analyses" empties the analyses, images and verdicts; phases, rulers
// and the references of the standards stay, and Undo brings everything back.
void apply_clear_answer(App& app, ClearAnswer answer);

// Draws the window whose flag is set (the outliers question first) and applies
// its answer in the same frame. Waits while the column check of an imported
// table is shown: one modal window at a time.
void show_analyses_windows(App& app);

}  // namespace quarvel
