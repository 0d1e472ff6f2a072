/*
 * Builds the window that shows how a picked table was read before its analyses join the project,
 * and carries out the answer. Tables wait in App.import_queue: queue_table_pick adds at the back,
 * show_import_queue draws the front one, and apply_column_check takes it off once there is a
 * choice. The line and note functions only turn a PendingTable into text, with nullopt where an
 * optional line does not apply, so they need no ImGui frame. The drawing functions report through
 * an optional choice that stays empty until a button is clicked.
 */
#include "app/dialogs/column_check_dialog.h"

#include "app/project/reading_jobs.h"
#include "app/widgets/theme.h"
#include "app/widgets/widgets.h"
#include "core/text.h"

namespace quarvel {

namespace {

bool begins_with(const std::string& text, std::string_view prefix) { return text.rfind(prefix, 0) == 0; }

// A cell's text as the window quotes it: at most `limit` characters.
std::string shortened(std::string_view text, std::size_t limit) {
  std::size_t characters = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // UTF-8 continuation bytes are skipped, so only the first byte of a character counts and the
    // cut does not split one. With limit 2, "abc" is cut where the third character starts and
    // gives "ab...", while "ab" comes back whole.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (characters++ == limit) return std::string(text.substr(0, i)) + "...";
  }
  return std::string(text);
}

}  // namespace

std::string column_check_heading(const PendingTable& table) {
  return table_base_name(table.name) + ": " + std::to_string(table.spots.size()) + " analyses";
}

std::optional<std::string> first_analysis_line(const PendingTable& table) {
  if (table.spots.empty()) return std::nullopt;
  const Spot& first = table.spots.front();
  return "First analysis: " + first.sample + "/" + std::to_string(first.no) + ", total " +
         fmt_fixed(first.total, 2) + " wt.%";
}

std::optional<std::string> passed_over_line(const PendingTable& table) {
  const TableReadNotes& notes = table.notes;
  // Two summary rows and one short row give "Passed over 3 rows: 2 summary rows (Mean, Std, ...),
  // 1 with fewer than three oxide values."
  const std::size_t rows = notes.summary_rows + notes.short_rows;
  if (rows == 0) return std::nullopt;
  auto counted = [](std::size_t n, const char* one, const char* many) { return std::to_string(n) + (n == 1 ? one : many); };
  std::string why;
  if (notes.summary_rows > 0) why = counted(notes.summary_rows, " summary row", " summary rows") + " (Mean, Std, ...)";
  if (notes.short_rows > 0)
    why += (why.empty() ? "" : ", ") + std::to_string(notes.short_rows) + " with fewer than three oxide values";
  return "Passed over " + counted(rows, " row: ", " rows: ") + why + ".";
}

std::optional<std::string> unread_cells_line(const PendingTable& table) {
  const TableReadNotes& notes = table.notes;
  // Both are checked because the sentence quotes the first unread cell as well as the count.
  if (notes.unread_cells == 0 || !notes.first_unread) return std::nullopt;
  const TableReadNotes::Cell& first = *notes.first_unread;
  const std::string place = (first.sheet.empty() ? "" : "sheet " + first.sheet + ", ") + "row " +
                            std::to_string(first.row) + ", " + shortened(first.column, 40);
  return std::to_string(notes.unread_cells) +
         (notes.unread_cells == 1 ? " oxide cell is not a number and was left out: "
                                  : " oxide cells are not numbers and were left out; the first: ") +
         place + ", \"" + shortened(first.text, 40) + "\".";
}

std::vector<std::pair<std::string, std::string>> column_check_rows(const PendingTable& table) {
  std::vector<std::pair<std::string, std::string>> rows;
  for (const ColumnPreview& column : table.columns)
    if (!column.read_as.empty()) rows.emplace_back(column.column, column.read_as);
  return rows;
}

// Judges by what the columns were read as, not by their headings, and ignores case. Without Fe2O3
// there is no note. As an example of the factor, 10 wt.% Fe2O3 corresponds to 8.998 wt.% FeOT.
std::optional<std::string> iron_note(const PendingTable& table) {
  bool ferric = false;
  bool ferrous = false;
  for (const ColumnPreview& column : table.columns) {
    const std::string lower = ascii_lowercase(column.read_as);
    if (lower.size() >= 5 && begins_with(lower, "fe2o3")) ferric = true;
    // The fourth character is part of each test, so a bare "feo" does not count as ferrous iron
    // here.
    if (lower.size() >= 4 && (begins_with(lower, "feo ") || begins_with(lower, "feo*") || begins_with(lower, "feot")))
      ferrous = true;
  }
  if (!ferric) return std::nullopt;
  if (ferrous) return "FeO and Fe2O3 are both present: iron is summed as FeOT = FeO + 0.89981 x Fe2O3.";
  return "Iron is reported as Fe2O3: it is converted to FeOT (x 0.89981).";
}

std::optional<std::string> total_note(const PendingTable& table) {
  for (const ColumnPreview& column : table.columns)
    if (column.read_as == "reported total") return std::nullopt;
  return "No Total column: the total is the sum of the oxide columns.";
}

std::vector<std::string> unread_columns(const PendingTable& table) {
  std::vector<std::string> unread;
  for (const ColumnPreview& column : table.columns)
    if (column.read_as.empty()) unread.push_back(column.column);
  return unread;
}

void column_check_grid(const PendingTable& table) {
  const std::vector<std::pair<std::string, std::string>> rows = column_check_rows(table);
  // At most 320 points high; shorter lists take only the room they need
  // (a row is one line of text and 3 points between rows).
  const float row_height = ImGui::GetFontSize() + 3.0f;
  // The extra row is the heading. With a font size of 15 a row takes 18 points: 16 columns need 18
  // x 17 + 2 = 308, while 17 would need 326 and scroll within 320.
  const float content = row_height * static_cast<float>(rows.size() + 1) + 2.0f;
  ImGui::BeginChild("column grid", ImVec2(0.0f, std::min(320.0f, content)), false);
  // 1.5 points above and below each cell make up the 3 points between rows that row_height counts.
  ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(12.0f, 1.5f));
  if (ImGui::BeginTable("columns", 2, ImGuiTableFlags_SizingFixedFit)) {
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);
    caption_label("Column in the file");
    ImGui::TableSetColumnIndex(1);
    caption_label("Read as");
    for (const auto& [heading, read_as] : rows) {
      ImGui::TableNextRow();
      ImGui::TableSetColumnIndex(0);
      label(heading);
      ImGui::TableSetColumnIndex(1);
      label(read_as);
    }
    ImGui::EndTable();
  }
  // ImGui needs the pop and EndChild whatever BeginTable and BeginChild returned; EndTable belongs
  // only to a table that began.
  ImGui::PopStyleVar();
  ImGui::EndChild();
}

// Leaves `choice` as it was when neither button was clicked.
void column_check_import_button(std::optional<ColumnCheckChoice>& choice) {
  if (primary_button("Import").clicked) choice = ColumnCheckChoice::Import;
  ImGui::SameLine();
  if (button("Cancel").clicked) choice = ColumnCheckChoice::Cancel;
}

void show_column_check_dialog(const PendingTable& table, std::optional<ColumnCheckChoice>& choice) {
  const Palette colours = palette();
  text_coloured(column_check_heading(table), colours.text);
  if (auto line = first_analysis_line(table)) text_coloured(*line, colours.text_secondary);
  // What the reading left out, so that a loss shows before Import is pressed.
  if (auto line = passed_over_line(table)) wrapped_label(*line, colours.warning);
  if (auto line = unread_cells_line(table)) wrapped_label(*line, colours.warning);
  space(6.0f);
  column_check_grid(table);
  if (auto note = iron_note(table)) wrapped_label(*note, colours.warning);
  if (auto note = total_note(table)) wrapped_label(*note, colours.text_secondary);
  const std::vector<std::string> unread = unread_columns(table);
  if (!unread.empty()) {
    space(4.0f);
    text_coloured("Not read (not an oxide wt.% column):", colours.text_secondary);
    std::string list;
    for (const std::string& heading : unread) list += (list.empty() ? "" : ", ") + heading;
    wrapped_label(list, colours.text_secondary);
  }
  space(8.0f);
  column_check_import_button(choice);
}

// A table that cannot be read sets the status line and leaves the queue as it was.
void queue_table_pick(App& app, const std::string& path, const std::vector<std::uint8_t>& bytes) {
  auto table = read_table_file(path, bytes);
  if (!table) {
    app.status = table.error();
    return;
  }
  app.import_queue.push_back(std::move(*table));
}

void apply_column_check(App& app, ColumnCheckChoice choice) {
  if (app.import_queue.empty()) return;
  // Moved out before erase destroys the front entry. Either answer removes it, so the next table
  // moves up.
  PendingTable table = std::move(app.import_queue.front());
  app.import_queue.erase(app.import_queue.begin());
  if (choice == ColumnCheckChoice::Import) {
    // Their phase suggestions are made on the worker; they join the project
    // when all are made.
    add_table_analyses_later(app, table.name, std::move(table.spots));
    app.page = Page::Analyses;
  } else {
    app.status = table_base_name(table.name) + " was not imported.";
  }
}

void show_import_queue(App& app) {
  if (app.import_queue.empty()) return;
  std::optional<ColumnCheckChoice> choice;
  // No close control: the window stays until Import or Cancel.
  if (begin_modal_frame(COLUMN_CHECK_TITLE, nullptr)) {
    // The dialog reads the front table by reference, so the queue must not change until the
    // drawing has ended; the choice is therefore applied after the modal is closed off.
    show_column_check_dialog(app.import_queue.front(), choice);
    if (choice) ImGui::CloseCurrentPopup();
    end_modal_frame();
  }
  if (choice) apply_column_check(app, *choice);
}

}  // namespace quarvel
