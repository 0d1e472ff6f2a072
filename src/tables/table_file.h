#pragma once
// One table file (text table or workbook) turned into the analyses it holds
// and the list of its columns with what each is read as, waiting for the
// column check before anything enters the project.
//
// The reading keeps no state beyond its call, so it may run on a worker
// thread; TableReadControl lets the window follow it and stop it.
#include <atomic>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/input_limits.h"
#include "base/result.h"
#include "core/balance/composition.h"
#include "core/instruments/analysis_table.h"

namespace quarvel {

struct PendingTable {
  std::string name;                    // the file's path as given (made valid UTF-8)
  std::vector<Spot> spots;             // in file order; a workbook's sheet after sheet
  std::vector<ColumnPreview> columns;  // one per heading; an empty read-as: not read
  TableReadNotes notes;                // rows and cells the reading passed over
};

// The parts of a path text: after the last "/" or "\"; the extension after the
// base name's last "." in ASCII lower case (empty without a "."); the base
// name before that ".".
std::string table_base_name(std::string_view path);
std::string table_extension(std::string_view path);
std::string table_stem(std::string_view path);
// xlsx, xlsm, xlsb, xls and ods are workbooks; every other extension (and none) a text table.
bool is_workbook_extension(std::string_view extension);

// For a reading on another thread: `cancel`, once set, ends it with a
// message; `progress` is called on the reading thread with the fraction of
// the file read (0 to 1), each time it has grown by a percent or more.
// `limits` caps the analyses and their oxide values (tests ask for less).
struct TableReadControl {
  const std::atomic<bool>* cancel = nullptr;
  std::function<void(double)> progress;
  TableLimits limits{quarvel::limits::TABLE_ANALYSES, quarvel::limits::TABLE_OXIDE_VALUES};
};

// Reads the bytes of the file named by `path` (nothing is read from disk):
// the table, or the message for the status line.
Result<PendingTable> read_table_file(std::string_view path, std::span<const std::uint8_t> bytes,
                                     const TableReadControl& control = {});

}  // namespace quarvel
