#pragma once
// A small xlsx writer over libxlsxwriter: worksheets, number, text and formula
// cells (formulas with their cached results), one bold format, column widths,
// document properties, and the finished file as bytes in memory.
//
// The library writes numbers with 16 significant digits, which does not always
// give the same 64-bit value back; the writer restores the exact shortest text
// of such numbers in the saved file, so every value reads back as written.
#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"

namespace quarvel {

// Nothing on success, else the sentence saying what the writer refused.
using XlsxStatus = std::optional<Error>;

// A worksheet of one workbook, by position (0 is the first sheet added).
struct XlsxSheet {
  std::size_t index = 0;
};

class XlsxWorkbook {
 public:
  // Works in a private folder "quarvel-xlsx-XXXXXX" of the temporary
  // directory, removed when the workbook is saved or dropped. Starting a
  // workbook also removes such folders that killed writers left behind: the
  // user's own, untouched for a day, holding nothing but files.
  XlsxWorkbook();
  ~XlsxWorkbook();
  XlsxWorkbook(const XlsxWorkbook&) = delete;
  XlsxWorkbook& operator=(const XlsxWorkbook&) = delete;

  // Author and creation time (UTC); every other property stays empty. Names,
  // formulas and the author must be texts XML can carry (no control
  // characters, no U+FFFE or U+FFFF); others are refused.
  XlsxStatus set_properties(const std::string& author, std::time_t created);
  // Refuses a blank name, more than 31 characters, any of [ ] : * ? / \, an
  // apostrophe at either end, and a name already used (ignoring case).
  Result<XlsxSheet> add_sheet(std::string_view name);
  // Rows and columns are zero-based. A value that is not finite is written as
  // its text ("NaN", "inf", "-inf"), which is all a spreadsheet can hold.
  XlsxStatus write_number(XlsxSheet sheet, std::uint32_t row, std::uint16_t col, double value, bool bold = false);
  // Refuses texts over 32,767 characters. Invalid UTF-8 is repaired;
  // characters XML cannot carry are stored as "_xHHHH_" escapes, which a
  // spreadsheet reads back as the character.
  XlsxStatus write_text(XlsxSheet sheet, std::uint32_t row, std::uint16_t col, std::string_view text,
                        bool bold = false);
  // `formula` starts with "="; `cached` is the result shown before the
  // spreadsheet recalculates.
  XlsxStatus write_formula(XlsxSheet sheet, std::uint32_t row, std::uint16_t col, std::string_view formula,
                           double cached, bool bold = false);
  // Width in Excel character units.
  XlsxStatus set_column_width(XlsxSheet sheet, std::uint16_t col, double width);
  // Finishes the workbook; afterwards every call fails. Leaves no file behind.
  Result<std::vector<std::uint8_t>> save();

 private:
  struct State;
  std::unique_ptr<State> state_;
  XlsxStatus check_sheet(XlsxSheet sheet) const;
  void remember_exact(XlsxSheet sheet, std::uint32_t row, std::uint16_t col, double value);
};

// Returns the writer's error from the enclosing function.
#define QUARVEL_XLSX_TRY(expr)                        \
  do {                                                \
    if (auto quarvel_status_ = (expr)) return quarvel_status_; \
  } while (false)

// The shortest decimal text of a number as a spreadsheet stores it, when the
// library's own 16-digit text would not read back as the same value.
std::optional<std::string> exact_number_text(double value);

}  // namespace quarvel
