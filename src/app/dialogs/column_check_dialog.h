#pragma once
// The window "Check the columns before import": for the first table waiting
// in App.import_queue it shows how every column will be read, what the
// reading passed over, notes on iron, the total and the columns left out, and
// asks Import or Cancel.
// Several files chosen at once come up one after another, in arrival order.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/app.h"
#include "tables/table_file.h"

namespace quarvel {

enum class ColumnCheckChoice : std::uint8_t { Import, Cancel };

inline constexpr const char* COLUMN_CHECK_TITLE = "Check the columns before import";

// The texts of the window, from top to bottom; absent where a line is not shown.
std::string column_check_heading(const PendingTable& table);
std::optional<std::string> first_analysis_line(const PendingTable& table);
// The rows under a header that gave no analysis, and why.
std::optional<std::string> passed_over_line(const PendingTable& table);
// The oxide cells that did not read as numbers, with the first of them.
std::optional<std::string> unread_cells_line(const PendingTable& table);
// The grid's rows: heading and read-as text of every column that is read.
std::vector<std::pair<std::string, std::string>> column_check_rows(const PendingTable& table);
std::optional<std::string> iron_note(const PendingTable& table);
std::optional<std::string> total_note(const PendingTable& table);
// The headings of the columns that are not read, in list order.
std::vector<std::string> unread_columns(const PendingTable& table);

// Draws the window's content for one frame; sets `choice` when a button is pressed.
void show_column_check_dialog(const PendingTable& table, std::optional<ColumnCheckChoice>& choice);
// The column grid in its scrolling area, and the row of Import and Cancel.
void column_check_grid(const PendingTable& table);
void column_check_import_button(std::optional<ColumnCheckChoice>& choice);

// A table file from the file channel: queued for the check, or its message in the status line.
void queue_table_pick(App& app, const std::string& path, const std::vector<std::uint8_t>& bytes);
// While tables wait, the window for the first one; Import adds its analyses
// and shows the Analyses page, Cancel drops it.
void show_import_queue(App& app);
// What a choice does to the first table of the queue.
void apply_column_check(App& app, ColumnCheckChoice choice);

}  // namespace quarvel
