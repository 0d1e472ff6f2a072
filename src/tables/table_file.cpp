/*
 * Turns the bytes of one table file into a pending table, or into an error message that names the
 * file. The extension picks the path: a text table runs row by row through a single
 * SpotTableReader, while a workbook drives SheetReaders, which gives each sheet a reader of its
 * own and merges its analyses when the sheet ends. Both paths share the Progress object for
 * reporting and cancelling, and both stop at the caller's limits. A result without any analyses is
 * an error on either path.
 */
#include "tables/table_file.h"

#include <cstring>
#include <iterator>
#include <unordered_set>

#include "base/input_limits.h"
#include "core/text.h"
#include "tables/workbook.h"

namespace quarvel {

namespace {

std::string grouped(std::uint64_t n) {
  std::string digits = std::to_string(n);
  for (std::size_t i = digits.size(); i > 3; i -= 3) digits.insert(i - 3, ",");
  return digits;
}

// Any stop other than Analyses is worded as the oxide limit, so callers must first make sure that
// the reader did stop.
std::string limit_message(SpotTableReader::Stop stop, const TableLimits& limits) {
  if (stop == SpotTableReader::Stop::Analyses)
    return "it holds more than " + grouped(limits.analyses) + " analyses, the limit for one table.";
  return "it holds more than " + grouped(limits.oxide_values) + " oxide values, the limit for one table.";
}

// Calls the caller's progress each time the fraction has grown by a percent.
class Progress {
 public:
  // Keeps a reference, so the control must outlive this object.
  explicit Progress(const TableReadControl& control) : control_(control) {}
  void operator()(double fraction) {
    // After a report at 0.20 the next one waits for about 0.21, so a call with 0.205 does nothing.
    // The first call gets through because next_ starts at 0.
    if (!control_.progress || fraction < next_) return;
    control_.progress(std::min(fraction, 1.0));
    next_ = fraction + 0.01;
  }
  // Relaxed order is enough, as nothing but the flag's own value is read through it.
  bool cancelled() const { return control_.cancel != nullptr && control_.cancel->load(std::memory_order_relaxed); }

 private:
  const TableReadControl& control_;
  double next_ = 0.0;
};

// A view of the same memory, valid as long as the bytes are.
std::string_view text_of(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The sheets of a workbook, each read by its own table reader as its rows
// arrive; a sheet's analyses join the table when the sheet ends whole.
class SheetReaders final : public SheetVisitor {
 public:
  SheetReaders(PendingTable& table, Progress& progress, const TableLimits& limits)
      : table_(table), progress_(progress), limits_(limits) {}

  // The name is set first because fresh_reader() builds the new reader with it.
  void begin_sheet(std::string_view name) override {
    name_ = std::string(name);
    fresh_reader();
  }
  void row(std::uint32_t row, std::string_view line, std::uint32_t repeat) override {
    // Sheet rows count from 0 and the reader's rows from 1, as in the text path.
    reader_->read_line(line, std::size_t{row} + 1, repeat);
  }
  // Nothing has to be taken back from the table: a sheet's analyses enter it in end_sheet(), so
  // replacing the reader drops the whole first pass.
  void restart_sheet() override { fresh_reader(); }
  void end_sheet(std::string_view why) override {
    // A damaged sheet is remembered with its reason, and the analyses its reader had gathered so
    // far stay out of the table.
    if (!why.empty()) {
      passed_over_.emplace_back(name_, std::string(why));
      return;
    }
    // Notes are added before the check for analyses, so a sheet that gave none still reports the
    // rows and cells it passed over.
    table_.notes.add(reader_->notes());
    std::vector<Spot>& spots = reader_->spots();
    if (spots.empty()) return;
    for (Spot& spot : spots)
      if (spot.sample.empty()) spot.sample = name_;
    // A notes sheet adds no columns; the same column read the same way is listed once.
    for (ColumnPreview& column : reader_->columns())
      if (seen_.insert(column.column + '\n' + column.read_as).second) table_.columns.push_back(std::move(column));
    // Must be counted before the spots are moved into the table. The sum lowers what the next
    // sheet's reader may take.
    oxide_values_ += [&] {
      std::size_t n = 0;
      for (const Spot& spot : spots) n += spot.oxides.size();
      return n;
    }();
    // The first sheet with analyses hands over its whole vector; later ones are moved in spot by
    // spot behind it, which keeps sheet order.
    if (table_.spots.empty()) {
      table_.spots = std::move(spots);
    } else {
      table_.spots.insert(table_.spots.end(), std::make_move_iterator(spots.begin()), std::make_move_iterator(spots.end()));
    }
  }
  // A reached limit and a cancel both end the reading here. The caller tells them apart afterwards
  // through stopped().
  bool stop() override { return reader_->stopped() != SpotTableReader::Stop::None || progress_.cancelled(); }
  void progress(double fraction) override { progress_(fraction); }

  // Before the first sheet begins there is no reader, which counts as not stopped.
  SpotTableReader::Stop stopped() const { return reader_ ? reader_->stopped() : SpotTableReader::Stop::None; }
  const std::vector<std::pair<std::string, std::string>>& passed_over() const { return passed_over_; }

 private:
  // With a limit of 1000 analyses and 300 already in the table, the next reader may take 700. The
  // counts are unsigned, so this relies on the table staying within its limits.
  void fresh_reader() {
    // The table's limits hold for all sheets together.
    const TableLimits left{limits_.analyses - table_.spots.size(), limits_.oxide_values - oxide_values_};
    reader_ = std::make_unique<SpotTableReader>(table_.name + " [" + name_ + "]", left, name_);
  }

  PendingTable& table_;
  Progress& progress_;
  TableLimits limits_;
  std::string name_;
  std::unique_ptr<SpotTableReader> reader_;
  // Holds the column and its read_as text joined by a newline, which keeps "ab" with "c" apart
  // from "a" with "bc".
  std::unordered_set<std::string> seen_;
  std::size_t oxide_values_ = 0;
  std::vector<std::pair<std::string, std::string>> passed_over_;  // sheet name, why
};

// "No analyses found" when sheets were passed over as damaged: they may have held them.
std::string damaged_sheets_message(const std::string& base,
                                   const std::vector<std::pair<std::string, std::string>>& passed_over) {
  // Needs at least one entry in passed_over. The reason loses its final full stop because it is
  // set in brackets inside a longer sentence.
  std::string why = passed_over.front().second;
  if (!why.empty() && why.back() == '.') why.pop_back();
  const std::string& sheet = passed_over.front().first;
  if (passed_over.size() == 1)
    return "No analyses found in " + base + ": the sheet " + sheet + " is damaged and was passed over (" + why + ").";
  return "No analyses found in " + base + ": " + std::to_string(passed_over.size()) +
         " damaged sheets were passed over, the first of them " + sheet + " (" + why + ").";
}

}  // namespace

// Both separators count on every platform, so "C:\data\run.csv" gives "run.csv". A path that ends
// in a separator gives an empty name.
std::string table_base_name(std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\");
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string table_extension(std::string_view path) {
  // Looking in the base name keeps a dot in a folder out of it: "v1.2/data" has no extension, and
  // "run.CSV" gives "csv".
  const std::string base = table_base_name(path);
  const std::size_t dot = base.rfind('.');
  return dot == std::string::npos ? std::string() : ascii_lowercase(std::string_view(base).substr(dot + 1));
}

// Just the last extension goes: "run.2.csv" gives "run.2", and ".csv" gives an empty stem.
std::string table_stem(std::string_view path) {
  const std::string base = table_base_name(path);
  const std::size_t dot = base.rfind('.');
  return dot == std::string::npos ? base : base.substr(0, dot);
}

// Compares exactly, so it expects the form table_extension() returns: lower case and without the
// dot.
bool is_workbook_extension(std::string_view extension) {
  return extension == "xlsx" || extension == "xlsm" || extension == "xlsb" || extension == "xls" ||
         extension == "ods";
}

Result<PendingTable> read_table_file(std::string_view raw_path, std::span<const std::uint8_t> bytes,
                                     const TableReadControl& control) {
  // The path's text reaches the analyses (their source and sample): it must be UTF-8.
  const std::string path = is_valid_utf8(raw_path) ? std::string(raw_path) : utf8_lossy(raw_path);
  const std::string base = table_base_name(path);
  PendingTable table;
  table.name = path;
  Progress progress(control);
  const std::string cancelled = "Reading " + base + " was cancelled.";

  // The extension alone decides here; the contents of a workbook are checked later by
  // open_workbook().
  if (!is_workbook_extension(table_extension(path))) {
    std::string_view text = text_of(bytes);
    // Excel's "CSV UTF-8" starts with a byte-order mark, which is no part of the first heading.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    // Declared outside the check because text may point into it for the rest of this branch.
    std::string repaired;
    if (!is_valid_utf8(text)) {
      repaired = utf8_lossy(text);
      text = repaired;
    }
    SpotTableReader reader(path, control.limits);
    // Room for every line reserves address space only; memory comes as analyses fill it.
    std::size_t lines = 1;
    for (const char* at = text.data(); (at = static_cast<const char*>(std::memchr(at, '\n', text.data() + text.size() - at)));
         ++at)
      ++lines;
    reader.expect_rows(lines);
    std::size_t pos = 0;
    for (std::size_t row = 1; pos < text.size(); ++row) {
      // The returned position is where the next row starts, so the loop ends once it reaches the
      // end of the text.
      pos = reader.read_text_row(text, pos, row);
      if (reader.stopped() != SpotTableReader::Stop::None)
        return Error{"Cannot read " + base + ": " + limit_message(reader.stopped(), control.limits)};
      // Cancel and progress are looked at once in 4096 rows, which keeps their cost out of the row
      // loop. The division is sound because the loop does not run on empty text.
      if (row % 4096 == 0) {
        if (progress.cancelled()) return Error{cancelled};
        progress(static_cast<double>(pos) / static_cast<double>(text.size()));
      }
    }
    table.spots = std::move(reader.spots());
    table.columns = std::move(reader.columns());
    table.notes = reader.notes();
    // Analyses that name no sample take the file's stem, as those in a workbook take their sheet's
    // name.
    const std::string stem = table_stem(path);
    for (Spot& spot : table.spots)
      if (spot.sample.empty()) spot.sample = stem;
  } else {
    auto workbook = open_workbook(bytes);
    if (!workbook) return Error{"Cannot read " + base + ": " + workbook.error()};
    SheetReaders sheets(table, progress, control.limits);
    const WorkbookRead read = workbook->read(sheets);
    // Asked before the outcome: a limit also ends the reading through stop(), and the Stopped case
    // below would report it as a cancel.
    if (sheets.stopped() != SpotTableReader::Stop::None)
      return Error{"Cannot read " + base + ": " + limit_message(sheets.stopped(), control.limits)};
    switch (read.outcome) {
      case WorkbookRead::Outcome::Read: break;
      case WorkbookRead::Outcome::Stopped: return Error{cancelled};
      case WorkbookRead::Outcome::OverLimit:
      case WorkbookRead::Outcome::Damaged: return Error{"Cannot read " + base + ": " + read.message};
    }
    // Comes before the general message, which would blame a missing header row although the
    // damaged sheets may have held the table.
    if (table.spots.empty() && !sheets.passed_over().empty())
      return Error{damaged_sheets_message(base, sheets.passed_over())};
  }
  if (table.spots.empty())
    return Error{"No analyses found in " + base + ": a table needs a header row that names the oxides, SiO2 among them."};
  progress(1.0);
  return table;
}

}  // namespace quarvel
