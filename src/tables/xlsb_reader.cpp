// xlsb: an Office Open XML package whose workbook, sheets and shared strings
// are BIFF12 record streams. Only the records that carry sheet names, strings
// and cell values are read; the rest are skipped by their sizes.
#include "core/text.h"
#include "tables/byte_reader.h"
#include "tables/readers.h"
#include "tables/sheet_grid.h"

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

class XlsbSource final : public WorkbookSource {
 public:
  XlsbSource(ZipPackage package, std::vector<std::string> names, std::vector<std::string> parts,
             std::vector<std::string> shared)
      : package_(std::move(package)), names_(std::move(names)), parts_(std::move(parts)), shared_(std::move(shared)) {}

  WorkbookFormat format() const override { return WorkbookFormat::Xlsb; }
  const std::vector<std::string>& sheet_names() const override { return names_; }

  SheetText sheet_text(std::size_t index) override {
    if (index >= parts_.size()) return unreadable("no such sheet");
    if (parts_[index].empty()) return {};
    ZipPackage::Read read = package_.read_part(parts_[index]);
    if (!read.ok)
      return {read.over_limit ? SheetText::Outcome::OverLimit : SheetText::Outcome::Unreadable, {}, read.message};
    SheetGrid grid(&shared_);
    ByteReader in(read.bytes);
    std::uint32_t type = 0;
    std::string_view body;
    std::uint32_t row = 0;
    std::string text;
    while (in.remaining() > 0) {
      if (!next_record(in, type, body)) return unreadable("a record of the sheet is cut short");
      ByteReader r(body);
      if (type == ROW_HEADER) {
        if (!r.u32(row)) return unreadable("a row record is cut short");
        continue;
      }
      if (type > FORMULA_ERROR && type != CELL_RICH_STRING) continue;
      if (type == CELL_BLANK) continue;
      std::uint32_t col = 0;
      if (!r.u32(col) || !r.skip(4)) return unreadable("a cell record is cut short");
      bool ok = true;
      switch (type) {
        case CELL_RK: {
          std::uint32_t rk = 0;
          ok = r.u32(rk);
          if (ok) grid.number(row, col, rk_number(rk));
          break;
        }
        case CELL_REAL:
        case FORMULA_NUMBER: {
          double value = 0;
          ok = r.f64(value);
          if (ok) grid.number(row, col, value);
          break;
        }
        case CELL_BOOL:
        case FORMULA_BOOL: {
          std::uint8_t value = 0;
          ok = r.u8(value);
          if (ok) grid.boolean(row, col, value != 0);
          break;
        }
        case CELL_ERROR:
        case FORMULA_ERROR: {
          std::uint8_t code = 0;
          ok = r.u8(code);
          if (ok) grid.error(row, col, biff_error_text(code));
          break;
        }
        case CELL_STRING:
        case FORMULA_STRING:
          ok = wide_string(r, text);
          if (ok) grid.text(row, col, text);
          break;
        case CELL_RICH_STRING:
          ok = r.skip(1) && wide_string(r, text);
          if (ok) grid.text(row, col, text);
          break;
        case CELL_SHARED_STRING: {
          std::uint32_t isst = 0;
          ok = r.u32(isst);
          if (ok && !grid.shared_text(row, col, isst)) return unreadable("a shared string index names no string");
          break;
        }
        default: break;
      }
      if (!ok) return unreadable("a cell record is cut short");
    }
    return grid.render(names_[index]);
  }

 private:
  static SheetText unreadable(std::string_view why) {
    return {SheetText::Outcome::Unreadable, {}, std::string(why) + "."};
  }

  ZipPackage package_;
  std::vector<std::string> names_;
  std::vector<std::string> parts_;
  std::vector<std::string> shared_;
};

}  // namespace

Result<std::unique_ptr<WorkbookSource>> open_xlsb(ZipPackage package, std::string workbook_part) {
  auto workbook = package.read(workbook_part);
  if (!workbook) return Error{workbook.error()};
  auto rels = read_relationships(package, workbook_part);
  if (!rels) return Error{rels.error()};

  std::vector<std::string> shared;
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
      shared.push_back(std::move(text));
    }
    break;
  }

  std::vector<std::string> names;
  std::vector<std::string> parts;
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
    names.push_back(std::move(name));
    parts.push_back(std::move(part));
  }
  return std::unique_ptr<WorkbookSource>(
      std::make_unique<XlsbSource>(std::move(package), std::move(names), std::move(parts), std::move(shared)));
}

}  // namespace quarvel::tables
