#pragma once
// The table in the middle of the Analyses page: a header of sortable column
// titles over one row per listed analysis, of which only the rows in view are
// laid out.
#include <array>
#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/pages/analyses/analyses_sort.h"
#include "app/pages/analyses/analyses_view.h"
#include "app/toolkit/toolkit.h"
#include "core/instruments/image.h"
#include "document/doc.h"

namespace quarvel {

// One fixed column: its title, initial width in points and what its title
// sorts by (nothing for a title that does not sort).
struct AnalysesColumn {
  std::optional<SortColumn> sort;
  std::string_view title;
  float width = 0.0f;
};

inline const std::array<AnalysesColumn, 10> ANALYSES_COLUMNS = {{
    {SortColumn{SortKey::Use, ""}, "Use", 40.0f},
    {SortColumn{SortKey::Spot, ""}, "Spot", 240.0f},
    {SortColumn{SortKey::Total, ""}, "Total", 60.0f},
    {SortColumn{SortKey::TotalRule, ""}, "Total rule", 165.0f},
    {SortColumn{SortKey::Outlier, ""}, "Outlier", 105.0f},
    {SortColumn{SortKey::Suggested, ""}, "Suggested (Orvane ID)", 200.0f},
    {SortColumn{SortKey::Phase, ""}, "Phase", 185.0f},
    {SortColumn{SortKey::Population, ""}, "Population", 85.0f},
    {std::nullopt, "Reason / note", 155.0f},
    {SortColumn{SortKey::MgNumber, ""}, "Mg#", 55.0f},
}};
inline constexpr float OXIDE_COLUMN_WIDTH = 66.0f;
// The toolkit's tables hold at most 64 columns: oxide names beyond the first
// 54 get no column of their own.
inline constexpr std::size_t MAX_OXIDE_COLUMNS = 54;

inline constexpr float TABLE_HEADER_HEIGHT = 28.0f;
inline constexpr float TABLE_ROW_HEIGHT = 32.0f;

// What the page lends the table for one frame.
struct AnalysesTableInput {
  Rgba text;
  Rgba accent;
  const std::vector<std::string>& oxides;
  const AnalysesSort& sort;
  const std::vector<std::size_t>& visible;  // indexes into rows, in display order
  const std::set<std::size_t>& selection;
  std::vector<SpotRow>& rows;  // the cells change them in place
  const std::vector<Image>& images;
  const OutlierMarks& marks;
  // A position in the visible list to bring into view (a point picked on the
  // chart selects a row the table may not show).
  std::optional<std::size_t> scroll_to = std::nullopt;
};

// What the table hands back to the page after it is drawn.
struct AnalysesTableOutput {
  std::optional<SortColumn> sort_clicked;
  std::optional<std::size_t> clicked_row;                          // position in the visible list
  std::optional<std::pair<std::size_t, std::size_t>> image_request;  // image index, analysis index
};

void show_analyses_table(const AnalysesTableInput& in, AnalysesTableOutput& out);

// The Phase drop-down of a row (also on the Images page's point panel),
// `width` points wide: every class, the row's own ticked; returns the choice.
std::optional<std::string_view> phase_choice_list(const SpotRow& row, float width = 165.0f);

}  // namespace quarvel
