#pragma once
// Every bound on the work a table or picture file can make the program do.
// Files come from outside, so each size they can set is capped here, checked
// before the allocation or the loop it guards, and refused with a sentence
// that names the limit.
#include <cstddef>
#include <cstdint>

namespace quarvel::limits {

// ---- Tables ----------------------------------------------------------------

// One zip part of a workbook, or the xls workbook stream, uncompressed.
inline constexpr std::uint64_t WORKBOOK_PART_BYTES = 256ull << 20;
// All the bytes the readers of one workbook go through (the parts a zip
// package inflates to, the records of an xls workbook; a part or sheet read
// twice counts twice): at most this many times the file's size, and never
// less than the floor. Real workbooks inflate 5 to 30 times; a zip bomb far more.
inline constexpr std::uint64_t WORKBOOK_READ_RATIO = 100;
inline constexpr std::uint64_t WORKBOOK_READ_FLOOR = 64ull << 20;
// The text all sheets of one workbook turn into, repeated rows and cells
// counted as they are written out.
inline constexpr std::uint64_t WORKBOOK_TEXT_BYTES = 256ull << 20;
// The largest sheet spreadsheet programs write (Excel, LibreOffice): a cell
// beyond it marks the sheet as damaged.
inline constexpr std::uint64_t SHEET_ROWS = 1u << 20;
inline constexpr std::uint64_t SHEET_COLUMNS = 1u << 14;
// A sheet whose rows stand out of order is gathered whole before it is read:
// the cells it may hold then.
inline constexpr std::uint64_t UNORDERED_SHEET_CELLS = 2'000'000;
// Elements nested inside one another in a workbook's XML.
inline constexpr std::size_t XML_DEPTH = 100;
// The analyses one table file may give, and their oxide values together.
inline constexpr std::size_t TABLE_ANALYSES = 1'000'000;
inline constexpr std::size_t TABLE_OXIDE_VALUES = 30'000'000;

// ---- Pictures --------------------------------------------------------------

// Pixels of one picture (width x height).
inline constexpr std::uint64_t PICTURE_PIXELS = 100'000'000;
// Scans of a progressive JPEG, and the pixels they walk together (each scan
// goes over the whole picture once more).
inline constexpr int JPEG_SCANS = 500;
inline constexpr std::uint64_t JPEG_SCAN_PIXELS = 1'000'000'000;

}  // namespace quarvel::limits
