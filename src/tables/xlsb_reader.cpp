// xlsb: an Office Open XML package whose workbook, sheets and shared strings
// are BIFF12 record streams. Only the records that carry sheet names, strings
// and cell values are read; the rest are skipped by their sizes.
#include <optional>

#include "core/text.h"
#include "tables/byte_reader.h"
#include "tables/readers.h"
#include "tables/cell_text.h"

namespace quarvel::tables {

namespace {

enum Biff12 : std::uint32_t {
  ROW_HEADER = 0,
  CELL_BLANK = 1,
  CELL_RK = 2,
  CELL_ERROR = 3,
  CELL_BOOL = 4,
  CELL_REAL = 5,
  CELL_STRING = 6,
  CELL_SHARED_STRING = 7,
  FORMULA_STRING = 8,
  FORMULA_NUMBER = 9,
  FORMULA_BOOL = 10,
  FORMULA_ERROR = 11,
  SHORT_BLANK = 12,
  SHORT_RK = 13,
  SHORT_ERROR = 14,
  SHORT_BOOL = 15,
  SHORT_REAL = 16,
  SHORT_STRING = 17,
  SHORT_SHARED_STRING = 18,
  SHARED_STRING_ITEM = 19,
  CELL_RICH_STRING = 62,
  SHEET_ENTRY = 156,
};

// One record: its type (one or two bytes of 7 bits) and its body (the size in
// up to four bytes of 7 bits). False at the end or when the record is cut short.
bool next_record(ByteReader& in, std::uint32_t& type, std::string_view& body) {
  std::uint8_t b = 0;
  if (!in.u8(b)) return false;
  type = b & 0x7Fu;
  if (b & 0x80u) {
    if (!in.u8(b) || (b & 0x80u)) return false;
    type |= std::uint32_t(b & 0x7Fu) << 7;
  }
  std::uint32_t size = 0;
  for (int i = 0; i < 4; ++i) {
    if (!in.u8(b)) return false;
    size |= std::uint32_t(b & 0x7Fu) << (7 * i);
    if (!(b & 0x80u)) break;
    if (i == 3) return false;
  }
  return in.bytes(size, body);
}

// XLWideString: a 32-bit count of UTF-16 units, then the units.
bool wide_string(ByteReader& in, std::string& out) {
  std::uint32_t units = 0;
  if (!in.u32(units)) return false;
  std::string_view raw;
  if (units > in.remaining() / 2 || !in.bytes(std::size_t(units) * 2, raw)) return false;
  out.clear();
  append_utf16le(out, raw);
  return true;
}

// XLNullableWideString: as XLWideString, 0xFFFFFFFF standing for none.
bool nullable_wide_string(ByteReader& in, std::string& out) {
  std::uint32_t units = 0;
  ByteReader peek = in;
  if (!peek.u32(units)) return false;
  if (units == 0xFFFFFFFFu) {
    out.clear();
    return in.skip(4);
  }
  return wide_string(in, out);
}

// Cell records carry their column; the short forms (12 to 18) carry none:
// theirs is the previous cell's plus one. Both carry 4 bytes of style next.
bool is_cell_record(std::uint32_t type) { return type <= SHORT_SHARED_STRING || type == CELL_RICH_STRING; }
bool is_short_cell(std::uint32_t type) { return type >= SHORT_BLANK && type <= SHORT_SHARED_STRING; }

// The cells of one sheet part into the sheet's rows; the reason when the
// records are damaged.
std::optional<std::string> read_cells(std::string_view part, SheetRows& rows) {
  ByteReader in(part);
  std::uint32_t type = 0;
  std::string_view body;
  std::uint32_t row = 0;
  std::int64_t previous_col = -1;  // the last cell's column in this row
  std::string text;
  while (in.remaining() > 0) {
    if (!next_record(in, type, body)) return "a record of the sheet is cut short";
    ByteReader r(body);
    if (type == ROW_HEADER) {
      if (!r.u32(row)) return "a row record is cut short";
      previous_col = -1;
      continue;
    }
    if (!is_cell_record(type) || type == ROW_HEADER) continue;
    std::uint32_t col = 0;
    if (is_short_cell(type)) {
      if (previous_col + 1 > std::int64_t(UINT32_MAX)) return "the cells pass the largest column number";
      col = static_cast<std::uint32_t>(previous_col + 1);
      if (!r.skip(4)) return "a cell record is cut short";
    } else if (!r.u32(col) || !r.skip(4)) {
      return "a cell record is cut short";
    }
    previous_col = col;
    bool ok = true;
    bool more = true;
    switch (type) {
      case CELL_RK:
      case SHORT_RK: {
        std::uint32_t rk = 0;
        ok = r.u32(rk);
        if (ok) more = rows.number(row, col, rk_number(rk));
        break;
      }
      case CELL_REAL:
      case SHORT_REAL:
      case FORMULA_NUMBER: {
        double value = 0;
        ok = r.f64(value);
        if (ok) more = rows.number(row, col, value);
        break;
      }
      case CELL_BOOL:
      case SHORT_BOOL:
      case FORMULA_BOOL: {
        std::uint8_t value = 0;
        ok = r.u8(value);
        if (ok) more = rows.boolean(row, col, value != 0);
        break;
      }
      case CELL_ERROR:
      case SHORT_ERROR:
      case FORMULA_ERROR: {
        std::uint8_t code = 0;
        ok = r.u8(code);
        if (ok) more = rows.error(row, col, biff_error_text(code));
        break;
      }
      case CELL_STRING:
      case SHORT_STRING:
      case FORMULA_STRING:
        ok = wide_string(r, text);
        if (ok) more = rows.text(row, col, text);
        break;
      case CELL_RICH_STRING:
        ok = r.skip(1) && wide_string(r, text);
        if (ok) more = rows.text(row, col, text);
        break;
      case CELL_SHARED_STRING:
      case SHORT_SHARED_STRING: {
        std::uint32_t isst = 0;
        ok = r.u32(isst);
        if (ok && !rows.shared_text(row, col, isst)) return "a shared string index names no string";
        break;
      }
      default: break;  // blank cells
    }
    if (!ok) return "a cell record is cut short";
    if (!more || rows.state() != SheetRows::State::Reading) return std::nullopt;
  }
  return std::nullopt;
}

class XlsbSource final : public WorkbookSource {
 public:
  XlsbSource(ZipPackage package, std::vector<SheetPart> sheets, SharedStrings shared)
      : package_(std::move(package)), sheets_(std::move(sheets)), shared_(std::move(shared)) {}

  WorkbookFormat format() const override { return WorkbookFormat::Xlsb; }

  WorkbookRead read(SheetVisitor& visitor) override {
    const double count = static_cast<double>(sheets_.size());
    return read_sheet_parts(sheets_, visitor, &shared_, [&](std::size_t index, SheetRows& rows) -> WorkbookRead {
      // A part read a second time (another way through its rows) counts again against the budget.
      ZipPackage::Read read = package_.read_part(sheets_[index].part);
      if (!read.ok) {
        if (read.over_limit) return {WorkbookRead::Outcome::OverLimit, read.message};
        rows.damaged(read.message);
        return {};
      }
      visitor.progress((static_cast<double>(index) + 0.5) / count);
      if (auto why = read_cells(read.bytes, rows)) rows.damaged(*why + ".");
      return {};
    });
  }

 private:
  ZipPackage package_;
  std::vector<SheetPart> sheets_;
  SharedStrings shared_;
};

}  // namespace

Result<std::unique_ptr<WorkbookSource>> open_xlsb(ZipPackage package, std::string workbook_part) {
  auto workbook = package.read(workbook_part);
  if (!workbook) return Error{workbook.error()};
  auto rels = read_relationships(package, workbook_part);
  if (!rels) return Error{rels.error()};

  SharedStrings shared;
  for (const Relationship& r : *rels) {
    if (r.external || !relationship_is(r, "sharedStrings")) continue;
    auto strings = package.read(r.target);
    if (!strings) return Error{strings.error()};
    ByteReader in(*strings);
    std::uint32_t type = 0;
    std::string_view body;
    while (in.remaining() > 0) {
      if (!next_record(in, type, body)) return Error{"the shared strings part " + r.target + " is cut short."};
      if (type != SHARED_STRING_ITEM) continue;
      ByteReader item(body);
      std::string text;
      if (!item.skip(1) || !wide_string(item, text))
        return Error{"a shared string in " + r.target + " is cut short."};
      shared.add(text);
    }
    break;
  }

  std::vector<SheetPart> sheets;
  ByteReader in(*workbook);
  std::uint32_t type = 0;
  std::string_view body;
  while (in.remaining() > 0) {
    if (!next_record(in, type, body)) return Error{"the workbook part " + workbook_part + " is cut short."};
    if (type != SHEET_ENTRY) continue;
    ByteReader entry(body);
    std::string id, name;
    if (!entry.skip(8) || !nullable_wide_string(entry, id) || !wide_string(entry, name))
      return Error{"a sheet entry of the workbook part is cut short."};
    std::string part;
    for (const Relationship& r : *rels)
      if (r.id == id && !r.external && relationship_is(r, "worksheet")) part = r.target;
    sheets.push_back({sheet_name(name), std::move(part)});
  }
  return std::unique_ptr<WorkbookSource>(
      std::make_unique<XlsbSource>(std::move(package), std::move(sheets), std::move(shared)));
}

}  // namespace quarvel::tables
