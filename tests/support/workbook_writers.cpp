/*
 * Builds whole spreadsheet files in memory for tests, in four formats, from the same list of
 * sheets with rows of typed cells. For xlsx, xlsb and ods, a function ending in _parts produces
 * named parts as strings and zip_parts packs them into an archive; the parts can also be taken
 * alone. For xls, write_xls joins binary records into one stream and libgsf wraps it in a compound
 * file. Except in ods, cell texts go through a StringTable that fills up while cells are written,
 * so the string list can only be written once every sheet is done. Formula cells carry a cached
 * value next to a fixed formula that need not compute to it.
 */
#include "support/workbook_writers.h"

#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-memory.h>
#include <gsf/gsf-utils.h>
#include <zip.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <stdexcept>

namespace quarvel::testing {

namespace {

// std::to_chars without a precision gives the shortest digits that read back as the same double,
// and it ignores the locale, so the decimal sign is a point everywhere. The buffer is larger than
// any such result, which is why r.ec is not looked at.
std::string number_text(double v) {
  char buffer[64];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
  return std::string(buffer, r.ptr);
}

// Works for both element text and attribute values, since every attribute in this code is put in
// double quotes; the apostrophe therefore passes unchanged. Each input character is replaced once,
// so the ampersand of an entity just written is not escaped again.
std::string xml_escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

// Turns a zero-based column into its letters. There is no letter for zero, so each round takes one
// off before dividing. Column 27 becomes 28: 27 % 26 = 1 gives B, 27 / 26 = 1 is left, which gives
// A in front, so the result is AB. Column 25 is Z and 26 is AA.
std::string column_letters(std::size_t col) {
  std::string letters;
  ++col;
  while (col > 0) {
    letters.insert(letters.begin(), static_cast<char>('A' + (col - 1) % 26));
    col = (col - 1) / 26;
  }
  return letters;
}

// Gives the one-byte code that both binary formats store for an error. A text that is not in the
// table gets the code of #N/A. The result is a string built with an explicit length, because the
// code of #NULL! is a zero byte.
std::string error_code_byte(const std::string& code) {
  static const std::map<std::string, char> codes = {{"#NULL!", 0x00}, {"#DIV/0!", 0x07}, {"#VALUE!", 0x0F},
                                                    {"#REF!", 0x17},  {"#NAME?", 0x1D},  {"#NUM!", 0x24},
                                                    {"#N/A", 0x2A}};
  auto it = codes.find(code);
  return std::string(1, it == codes.end() ? char(0x2A) : it->second);
}

// Little-endian appenders.
void put16(std::string& out, std::uint32_t v) {
  // Only the low 16 bits are written; higher bits are dropped without notice, so callers must pass
  // a value that fits.
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
// The low half goes first: 0x12345678 comes out as the bytes 78 56 34 12.
void put32(std::string& out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}
// Copies the bit pattern of the double and writes it by shifts, low half first, so the bytes in
// the file do not depend on the byte order of the machine.
void put_double(std::string& out, double v) {
  std::uint64_t bits;
  std::memcpy(&bits, &v, 8);
  put32(out, static_cast<std::uint32_t>(bits));
  put32(out, static_cast<std::uint32_t>(bits >> 32));
}

// UTF-8 to UTF-16 code units (the tests use well-formed text).
std::u16string utf16(const std::string& s) {
  std::u16string out;
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    char32_t cp;
    int n;
    // The lead byte decides how many bytes the character takes and how many of its own low bits
    // count.
    if (c < 0x80) { cp = c; n = 1; }
    else if (c < 0xE0) { cp = c & 0x1F; n = 2; }
    else if (c < 0xF0) { cp = c & 0x0F; n = 3; }
    else { cp = c & 0x07; n = 4; }
    // Each following byte adds six bits. The bound on i + k keeps a sequence cut off at the end of
    // the string from reading past it.
    for (int k = 1; k < n && i + k < s.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    i += n;
    // Characters above U+FFFF need two units. For U+1F600 the rest after the subtraction is
    // 0xF600; its upper bits 0x3D give 0xD83D and its lower ten bits 0x200 give 0xDE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

// Shared strings in first-use order.
struct StringTable {
  // The position in this list is the number that cells store, so entries are only appended and
  // never moved.
  std::vector<std::string> strings;
  std::map<std::string, std::size_t> index;
  // Counts every cell that refers to the table, repeats included, while strings holds each text
  // once. The formats store both figures.
  std::size_t uses = 0;
  // Returns the index of the text and appends it when it is new. Adding a, b, a returns 0, 1, 0
  // and leaves uses at 3 with two strings.
  std::size_t add(const std::string& s) {
    ++uses;
    // emplace leaves an existing entry alone, so a repeated text keeps its first index. For a new
    // text, strings.size() is the place that the push_back below will fill.
    auto [it, inserted] = index.emplace(s, strings.size());
    if (inserted) strings.push_back(s);
    return it->second;
  }
};

}  // namespace

// Packs the parts in the order given and returns the bytes of the archive. Any failure that is
// checked throws std::runtime_error, so a test does not go on with half an archive.
std::string zip_parts(const std::vector<std::pair<std::string, std::string>>& parts, bool deflate) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
  zip_t* zip = zip_open_from_source(target, ZIP_TRUNCATE, &error);
  if (zip == nullptr) throw std::runtime_error("zip_open_from_source");
  // zip_close gives up the archive's hold on the target. The extra reference taken here keeps the
  // finished buffer alive so that it can be read back below; zip_source_free drops it.
  zip_source_keep(target);
  for (const auto& [name, bytes] : parts) {
    // The source only points at the bytes of the part (the last argument 0 means libzip does not
    // free them). They are read in zip_close, so parts must stay unchanged until then.
    zip_source_t* source = zip_source_buffer(zip, bytes.data(), bytes.size(), 0);
    const zip_int64_t index = zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) throw std::runtime_error("zip_file_add");
    zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
  }
  // Compression and writing happen here, not in zip_file_add, so the target holds no archive
  // before this call succeeds.
  if (zip_close(zip) != 0) throw std::runtime_error("zip_close");
  zip_source_open(target);
  // The size is found by seeking to the end and asking for the position; the second seek goes back
  // so that the read starts at the first byte.
  zip_source_seek(target, 0, SEEK_END);
  const zip_int64_t size = zip_source_tell(target);
  zip_source_seek(target, 0, SEEK_SET);
  std::string out(static_cast<std::size_t>(size), '\0');
  zip_source_read(target, out.data(), static_cast<zip_uint64_t>(size));
  zip_source_close(target);
  zip_source_free(target);
  return out;
}

// ---- xlsx ------------------------------------------------------------------

std::vector<std::pair<std::string, std::string>> xlsx_parts(const std::vector<TestSheet>& sheets, XlsxOptions options) {
  std::vector<std::pair<std::string, std::string>> parts;
  // macro_enabled changes only the declared type of the workbook part; no macro part is added.
  const std::string main_type = options.macro_enabled
                                    ? "application/vnd.ms-excel.sheet.macroEnabled.main+xml"
                                    : "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml";
  std::string types =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
      "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
      "<Override PartName=\"/xl/workbook.xml\" ContentType=\"" + main_type + "\"/>";
  // Declares sheet1 to sheetN. The order does not matter here, since the same set of names results
  // from the reversed numbering used for the parts below.
  for (std::size_t i = 0; i < sheets.size(); ++i)
    types += "<Override PartName=\"/xl/worksheets/sheet" + std::to_string(i + 1) +
             ".xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
  types += "</Types>";
  parts.emplace_back("[Content_Types].xml", types);
  parts.emplace_back("_rels/.rels",
                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
                     "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" "
                     "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
                     "Target=\"xl/workbook.xml\"/></Relationships>");
  std::string workbook =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook "
      "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>";
  std::string rels =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
      "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  // Shared by all sheets, so a text that occurs in two sheets has one index.
  StringTable table;
  std::vector<std::pair<std::string, std::string>> sheet_parts;
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    // Parts and relationship ids in reverse order, so a reader that goes by
    // file names gets the sheet order wrong.
    const std::string n = std::to_string(sheets.size() - i);
    // With three sheets the first gets sheet3.xml and rId4, the last sheet1.xml and rId2. The ids
    // end at rId2, which leaves rId1 free for the shared strings.
    const std::string id = "rId" + std::to_string(sheets.size() - i + 1);
    workbook += "<sheet name=\"" + xml_escape(sheets[i].name) + "\" sheetId=\"" + n + "\" r:id=\"" + id + "\"/>";
    rels += "<Relationship Id=\"" + id +
            "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
            "Target=\"worksheets/sheet" + n + ".xml\"/>";
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet "
        "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
    // A row without cells still gets its element. Row numbers in the file start at 1, hence r + 1.
    for (std::size_t r = 0; r < sheets[i].rows.size(); ++r) {
      xml += "<row r=\"" + std::to_string(r + 1) + "\">";
      for (std::size_t c = 0; c < sheets[i].rows[r].size(); ++c) {
        const TestCell& cell = sheets[i].rows[r][c];
        const std::string ref = column_letters(c) + std::to_string(r + 1);
        switch (cell.kind) {
          // An empty cell is left out altogether. The cells after it keep their place because each
          // one names its own reference, such as D2.
          case TestCell::Kind::Empty: break;
          case TestCell::Kind::Number: xml += "<c r=\"" + ref + "\"><v>" + number_text(cell.number) + "</v></c>"; break;
          case TestCell::Kind::Bool: xml += "<c r=\"" + ref + "\" t=\"b\"><v>" + (cell.number != 0 ? "1" : "0") + "</v></c>"; break;
          case TestCell::Kind::Error: xml += "<c r=\"" + ref + "\" t=\"e\"><v>" + xml_escape(cell.text) + "</v></c>"; break;
          case TestCell::Kind::Text:
            // With inline_strings the text stands in the cell and the table is not touched, so the
            // workbook ends up without a shared strings part.
            if (options.inline_strings)
              xml += "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t xml:space=\"preserve\">" + xml_escape(cell.text) + "</t></is></c>";
            else
              xml += "<c r=\"" + ref + "\" t=\"s\"><v>" + std::to_string(table.add(cell.text)) + "</v></c>";
            break;
          case TestCell::Kind::FormulaNumber:
            // The formula sums columns C and D of its own row, for example SUM(C4:D4) when r is 3.
            // The cached value is cell.number whatever those two cells hold, so a reader that
            // recalculates can get another number.
            xml += "<c r=\"" + ref + "\"><f>SUM(C" + std::to_string(r + 1) + ":D" + std::to_string(r + 1) + ")</f><v>" +
                   number_text(cell.number) + "</v></c>";
            break;
          case TestCell::Kind::FormulaText:
            // The formula yields x, while the cached value is the cell's text. This text is
            // written in place and does not count as a use of the shared strings.
            xml += "<c r=\"" + ref + "\" t=\"str\"><f>\"x\"</f><v>" + xml_escape(cell.text) + "</v></c>";
            break;
        }
      }
      xml += "</row>";
    }
    xml += "</sheetData></worksheet>";
    sheet_parts.emplace_back("xl/worksheets/sheet" + n + ".xml", std::move(xml));
  }
  workbook += "</sheets></workbook>";
  // The relationship and the part further down depend on the same condition and must stay in step,
  // or the workbook would point at a part that is not there.
  if (!table.strings.empty()) {
    rels += "<Relationship Id=\"rId1\" "
            "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" "
            "Target=\"sharedStrings.xml\"/>";
  }
  rels += "</Relationships>";
  parts.emplace_back("xl/workbook.xml", workbook);
  parts.emplace_back("xl/_rels/workbook.xml.rels", rels);
  if (!table.strings.empty()) {
    std::string sst = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><sst "
                      "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"" +
                      std::to_string(table.uses) + "\" uniqueCount=\"" + std::to_string(table.strings.size()) + "\">";
    for (const std::string& s : table.strings) sst += "<si><t xml:space=\"preserve\">" + xml_escape(s) + "</t></si>";
    sst += "</sst>";
    parts.emplace_back("xl/sharedStrings.xml", sst);
  }
  // Sheet parts come last and in sheet order, so in the archive the highest file number stands
  // first.
  for (auto& part : sheet_parts) parts.push_back(std::move(part));
  return parts;
}

std::string write_xlsx(const std::vector<TestSheet>& sheets, XlsxOptions options) {
  return zip_parts(xlsx_parts(sheets, options), true);
}

// ---- xlsb ------------------------------------------------------------------

namespace {

// Writes type, body size and body. A type from 0x80 up takes two bytes: 156 becomes 9C 01, the low
// seven bits with the top bit set and then the rest.
void biff12_record(std::string& out, std::uint32_t type, const std::string& body) {
  if (type < 0x80) {
    out.push_back(static_cast<char>(type));
  } else {
    out.push_back(static_cast<char>((type & 0x7F) | 0x80));
    out.push_back(static_cast<char>(type >> 7));
  }
  std::uint32_t size = static_cast<std::uint32_t>(body.size());
  // The size goes out seven bits at a time, lowest first, with the top bit set while more follows:
  // 300 becomes AC 02. The loop tests at its end so that an empty body still gets its one zero
  // size byte.
  do {
    std::uint8_t b = size & 0x7F;
    size >>= 7;
    if (size) b |= 0x80;
    out.push_back(static_cast<char>(b));
  } while (size);
  out += body;
}

// The length in front counts UTF-16 units, not bytes or characters, so a character outside the
// basic plane counts as two.
void wide(std::string& out, const std::string& s) {
  const std::u16string units = utf16(s);
  put32(out, static_cast<std::uint32_t>(units.size()));
  for (char16_t u : units) put16(out, u);
}

// A whole number small enough for the RK form (30 bits, not divided by 100).
std::optional<std::uint32_t> rk_of(double v) {
  // The comparison is negated as a whole so that NaN fails it too. The sign test turns down all
  // negative numbers and also -0.0, which an integer could not keep. Callers write whatever is
  // refused here as a full double.
  if (!(v >= -(1 << 29) && v < (1 << 29)) || v != std::trunc(v) || std::signbit(v)) return std::nullopt;
  // The number sits above two flag bits, of which the set one marks an integer: 5 becomes 5 * 4 +
  // 2 = 22.
  return static_cast<std::uint32_t>(static_cast<std::int32_t>(v)) << 2 | 2u;
}

std::string cell_head(std::size_t col) {
  std::string b;
  put32(b, static_cast<std::uint32_t>(col));
  put32(b, 0);  // style 0
  return b;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> xlsb_parts(const std::vector<TestSheet>& sheets) {
  std::vector<std::pair<std::string, std::string>> parts;
  // workbook.bin has no entry of its own and takes its type from the default for the extension
  // bin. Sheets and shared strings share that extension and therefore need the overrides that
  // follow.
  std::string types =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
      "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"bin\" ContentType=\"application/vnd.ms-excel.sheet.binary.macroEnabled.main\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>";
  for (std::size_t i = 0; i < sheets.size(); ++i)
    types += "<Override PartName=\"/xl/worksheets/sheet" + std::to_string(i + 1) +
             ".bin\" ContentType=\"application/vnd.ms-excel.worksheet\"/>";
  // Declared without a condition, because this format writes the shared strings part even when no
  // cell uses it.
  types += "<Override PartName=\"/xl/sharedStrings.bin\" ContentType=\"application/vnd.ms-excel.sharedStrings\"/>";
  types += "</Types>";
  parts.emplace_back("[Content_Types].xml", types);
  parts.emplace_back("_rels/.rels",
                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
                     "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" "
                     "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
                     "Target=\"xl/workbook.bin\"/></Relationships>");
  std::string workbook;
  biff12_record(workbook, 131, "");  // BrtBeginBook
  biff12_record(workbook, 143, "");  // BrtBeginBundleShs
  std::string rels =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
      "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  StringTable table;
  std::vector<std::pair<std::string, std::string>> sheet_parts;
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    const std::string n = std::to_string(sheets.size() - i);
    const std::string id = "rId" + std::to_string(sheets.size() - i + 1);
    // The number stored in the entry follows the sheet order (i + 1), while the file name and the
    // relationship id run backwards as in xlsx_parts. The id is what ties the entry to its part.
    std::string entry;
    put32(entry, 0);
    put32(entry, static_cast<std::uint32_t>(i + 1));
    wide(entry, id);
    wide(entry, sheets[i].name);
    biff12_record(workbook, 156, entry);
    rels += "<Relationship Id=\"" + id +
            "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
            "Target=\"worksheets/sheet" + n + ".bin\"/>";
    std::string bin;
    biff12_record(bin, 129, "");  // BrtBeginSheet
    biff12_record(bin, 145, "");  // BrtBeginSheetData
    for (std::size_t r = 0; r < sheets[i].rows.size(); ++r) {
      std::string header;
      // Rows are numbered from zero here, unlike in xlsx. Each row writes this record even if it
      // has no cells, since the cell records carry no row and belong to the last row record before
      // them.
      put32(header, static_cast<std::uint32_t>(r));
      put32(header, 0);
      put16(header, 300);
      header.append(3, '\0');
      put32(header, 0);
      biff12_record(bin, 0, header);
      // As spreadsheet programs do, a cell right after the previous one in
      // its row is written in the short form, which carries no column.
      std::int64_t previous = -1;
      for (std::size_t c = 0; c < sheets[i].rows[r].size(); ++c) {
        const TestCell& cell = sheets[i].rows[r][c];
        // previous is not moved on, so the cell after a gap takes the long form and states its
        // column.
        if (cell.kind == TestCell::Kind::Empty) continue;
        // previous starts at -1, so a cell in column 0 counts as adjacent. With cells in columns
        // 0, 1 and 3, the first two are short and the third is long.
        const bool is_short = static_cast<std::int64_t>(c) == previous + 1;
        previous = static_cast<std::int64_t>(c);
        // The four zero bytes are the style that cell_head would write after the column.
        std::string body = is_short ? std::string(4, '\0') : cell_head(c);
        const std::uint32_t shift = is_short ? 11 : 0;  // BrtCellRk (2) becomes BrtShortRk (13), and so on
        switch (cell.kind) {
          case TestCell::Kind::Empty: continue;
          case TestCell::Kind::Number:
            // Small whole numbers from zero up take the four-byte form, the rest the eight-byte
            // double, so one sheet can contain both kinds of number record.
            if (const auto rk = rk_of(cell.number)) {
              put32(body, *rk);
              biff12_record(bin, 2 + shift, body);
            } else {
              put_double(body, cell.number);
              biff12_record(bin, 5 + shift, body);
            }
            break;
          case TestCell::Kind::Bool: body.push_back(cell.number != 0 ? 1 : 0); biff12_record(bin, 4 + shift, body); break;
          case TestCell::Kind::Error: body += error_code_byte(cell.text); biff12_record(bin, 3 + shift, body); break;
          case TestCell::Kind::Text:
            put32(body, static_cast<std::uint32_t>(table.add(cell.text)));
            biff12_record(bin, 7 + shift, body);
            break;
          case TestCell::Kind::FormulaNumber:
            // Starts the body again, because a short one would lack the column. previous has
            // already moved on, so the neighbour to the right may still be short.
            body = cell_head(c);  // formulas have no short form
            put_double(body, cell.number);
            put16(body, 0);
            // The 9 is the length in bytes of the token that follows: one for 0x1F and eight for
            // the double.
            put32(body, 9);  // the formula: one number token, the cached value
            body.push_back(0x1F);
            put_double(body, cell.number);
            put32(body, 0);
            biff12_record(bin, 9, body);
            break;
          case TestCell::Kind::FormulaText:
            body = cell_head(c);
            // The cached text is stored in the record itself and does not enter the string table.
            // The formula that follows it has length zero.
            wide(body, cell.text);
            put16(body, 0);
            put32(body, 0);
            put32(body, 0);
            biff12_record(bin, 8, body);
            break;
        }
      }
    }
    biff12_record(bin, 146, "");  // BrtEndSheetData
    biff12_record(bin, 130, "");  // BrtEndSheet
    sheet_parts.emplace_back("xl/worksheets/sheet" + n + ".bin", std::move(bin));
  }
  biff12_record(workbook, 144, "");  // BrtEndBundleShs
  biff12_record(workbook, 132, "");  // BrtEndBook
  rels += "<Relationship Id=\"rId1\" "
          "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" "
          "Target=\"sharedStrings.bin\"/></Relationships>";
  std::string sst;
  std::string begin;
  // The total of uses comes before the number of distinct strings. Both are final only now that
  // every sheet has been written.
  put32(begin, static_cast<std::uint32_t>(table.uses));
  put32(begin, static_cast<std::uint32_t>(table.strings.size()));
  biff12_record(sst, 159, begin);
  for (const std::string& s : table.strings) {
    // Each entry starts with a zero flags byte: plain text, with neither formatting runs nor
    // phonetic text after it.
    std::string item(1, '\0');
    wide(item, s);
    biff12_record(sst, 19, item);
  }
  biff12_record(sst, 160, "");
  parts.emplace_back("xl/workbook.bin", workbook);
  parts.emplace_back("xl/_rels/workbook.bin.rels", rels);
  parts.emplace_back("xl/sharedStrings.bin", sst);
  for (auto& part : sheet_parts) parts.push_back(std::move(part));
  return parts;
}

std::string write_xlsb(const std::vector<TestSheet>& sheets) { return zip_parts(xlsb_parts(sheets), true); }

// ---- ods -------------------------------------------------------------------

std::vector<std::pair<std::string, std::string>> ods_parts(const std::vector<TestSheet>& sheets) {
  // All sheets go into this one document, so there are no sheet parts, relationships or shared
  // strings to keep in step.
  std::string content =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-content "
      "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
      "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
      "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" office:version=\"1.2\"><office:body>"
      "<office:spreadsheet>";
  for (const TestSheet& sheet : sheets) {
    content += "<table:table table:name=\"" + xml_escape(sheet.name) + "\">";
    for (const auto& row : sheet.rows) {
      content += "<table:table-row>";
      for (const TestCell& cell : row) {
        switch (cell.kind) {
          // Cells here have no reference and are placed by counting, so an empty cell must be
          // written or the rest of the row would move left.
          case TestCell::Kind::Empty: content += "<table:table-cell/>"; break;
          case TestCell::Kind::Number:
            content += "<table:table-cell office:value-type=\"float\" office:value=\"" + number_text(cell.number) +
                       "\"><text:p>" + number_text(cell.number) + "</text:p></table:table-cell>";
            break;
          case TestCell::Kind::FormulaNumber:
            // The formula names row 1 in whichever row the cell stands; office:value carries the
            // cached number.
            content += "<table:table-cell table:formula=\"of:=SUM([.C1:.D1])\" office:value-type=\"float\" "
                       "office:value=\"" + number_text(cell.number) + "\"><text:p>" + number_text(cell.number) +
                       "</text:p></table:table-cell>";
            break;
          case TestCell::Kind::Bool:
            // The value is in the attribute. The shown text is x for both true and false, so it
            // tells a reader nothing.
            content += std::string("<table:table-cell office:value-type=\"boolean\" office:boolean-value=\"") +
                       (cell.number != 0 ? "true" : "false") + "\"><text:p>x</text:p></table:table-cell>";
            break;
          case TestCell::Kind::Error:
            // The cell has a formula but no value type; the name of the error appears only in the
            // shown text.
            content += "<table:table-cell table:formula=\"of:=1/0\"><text:p>" + xml_escape(cell.text) +
                       "</text:p></table:table-cell>";
            break;
          // A text formula is written as a plain string cell in this format, without its formula.
          case TestCell::Kind::Text:
          case TestCell::Kind::FormulaText:
            content += "<table:table-cell office:value-type=\"string\"><text:p>" + xml_escape(cell.text) +
                       "</text:p></table:table-cell>";
            break;
        }
      }
      content += "</table:table-row>";
    }
    content += "</table:table>";
  }
  content += "</office:spreadsheet></office:body></office:document-content>";
  // The mimetype entry has to be the first in an OpenDocument package, and zip_parts keeps the
  // order of this list.
  return {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
          {"META-INF/manifest.xml",
           "<?xml version=\"1.0\" encoding=\"UTF-8\"?><manifest:manifest "
           "xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\"><manifest:file-entry "
           "manifest:full-path=\"/\" manifest:media-type=\"application/vnd.oasis.opendocument.spreadsheet\"/>"
           "<manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/>"
           "</manifest:manifest>"},
          {"content.xml", content}};
}

std::string write_ods(const std::vector<TestSheet>& sheets) { return zip_parts(ods_parts(sheets), true); }

// ---- xls -------------------------------------------------------------------

namespace {

// The largest body a record may have, not counting the four bytes of type and size. Longer content
// has to go on in a CONTINUE record.
constexpr std::size_t MAX_BODY = 8224;

// Neither splits nor checks the body: the caller must keep it within MAX_BODY. Of the callers,
// shared_string_records does the splitting.
void biff8_record(std::string& out, std::uint16_t type, const std::string& body) {
  put16(out, type);
  put16(out, static_cast<std::uint32_t>(body.size()));
  out += body;
}

// Decides between one and two bytes per unit for a whole string: a single unit above 0xFF makes
// all of it wide. An empty string counts as narrow.
bool fits_latin1(const std::u16string& units) {
  for (char16_t u : units)
    if (u > 0xFF) return false;
  return true;
}

// The SST and its CONTINUE records; a string that does not fit is split, and
// its rest starts the next record with its options byte.
std::string shared_string_records(const StringTable& table) {
  // One body per record: the first belongs to the SST and opens with the two counts, the later
  // ones are continuations.
  std::vector<std::string> bodies(1);
  put32(bodies[0], static_cast<std::uint32_t>(table.uses));
  put32(bodies[0], static_cast<std::uint32_t>(table.strings.size()));
  for (const std::string& s : table.strings) {
    const std::u16string units = utf16(s);
    const bool wide_chars = !fits_latin1(units);
    // The three bytes of length and options must not be torn apart, and one more byte is kept for
    // a narrow character. At 8221 bytes a new record starts; at 8220 the head still fits and ends
    // at 8223, where a narrow character fits but a wide one goes to the next record.
    if (bodies.back().size() + 4 > MAX_BODY) bodies.emplace_back();
    // This is the length of the entire string, also when its characters run on into further
    // records; it is not repeated there.
    put16(bodies.back(), static_cast<std::uint32_t>(units.size()));
    bodies.back().push_back(wide_chars ? 1 : 0);
    const std::size_t width = wide_chars ? 2 : 1;
    std::size_t k = 0;
    while (k < units.size()) {
      // Checked for each unit, so the two bytes of a wide one stay in the same record.
      if (bodies.back().size() + width > MAX_BODY) {
        bodies.emplace_back();
        bodies.back().push_back(wide_chars ? 1 : 0);
      }
      if (wide_chars) put16(bodies.back(), units[k]);
      else bodies.back().push_back(static_cast<char>(units[k]));
      ++k;
    }
  }
  std::string out;
  for (std::size_t i = 0; i < bodies.size(); ++i) biff8_record(out, i == 0 ? 0x00FC : 0x003C, bodies[i]);
  return out;
}

// The body of the record that opens a substream, 16 bytes long. kind tells the two uses apart:
// 0x0005 for the globals and 0x0010 for a sheet.
std::string bof(std::uint16_t kind) {
  std::string b;
  put16(b, 0x0600);
  put16(b, kind);
  put16(b, 0x0DBB);
  put16(b, 0x07CC);
  put32(b, 0);
  put32(b, 0x06);
  return b;
}

// The length is a single byte, so the text may have at most 255 UTF-16 units. Used for sheet
// names.
std::string short_unicode(const std::string& s) {
  const std::u16string units = utf16(s);
  std::string b;
  b.push_back(static_cast<char>(units.size()));
  const bool w = !fits_latin1(units);
  b.push_back(w ? 1 : 0);
  for (char16_t u : units) {
    if (w) put16(b, u);
    else b.push_back(static_cast<char>(u));
  }
  return b;
}

// The same layout as short_unicode but with a two-byte length, for the cached text of a formula.
std::string long_unicode(const std::string& s) {
  const std::u16string units = utf16(s);
  std::string b;
  put16(b, static_cast<std::uint32_t>(units.size()));
  const bool w = !fits_latin1(units);
  b.push_back(w ? 1 : 0);
  for (char16_t u : units) {
    if (w) put16(b, u);
    else b.push_back(static_cast<char>(u));
  }
  return b;
}

// The start shared by all cell records. Row and column count from zero and have 16 bits each, so
// row 65535 is the last that can be stored.
std::string cell_prefix(std::size_t row, std::size_t col) {
  std::string b;
  put16(b, static_cast<std::uint32_t>(row));
  put16(b, static_cast<std::uint32_t>(col));
  put16(b, 0x0F);  // the default cell format
  return b;
}

// Follows the eight bytes of cached result in a formula record. The formula is just the constant:
// 0x1F and the double make up the 9 bytes announced.
std::string formula_tail(double constant) {
  std::string b;
  put16(b, 0);  // options
  put32(b, 0);  // chn
  put16(b, 9);  // the formula: one number token
  b.push_back(0x1F);
  put_double(b, constant);
  return b;
}

}  // namespace

// The sheets are written first, although they stand last in the stream: this fills the string
// table, and the globals in front need that table and the final positions.
std::string write_xls(const std::vector<TestSheet>& sheets) {
  StringTable table;
  std::vector<std::string> substreams;
  for (const TestSheet& sheet : sheets) {
    std::string s;
    biff8_record(s, 0x0809, bof(0x0010));
    std::size_t cols = 0;
    // Rows may differ in length, so the widest one sets the column bound.
    for (const auto& row : sheet.rows) cols = std::max(cols, row.size());
    std::string dims;
    put32(dims, 0);
    // The bounds are first row and one past the last, then the same for columns: 3 rows of at most
    // 5 cells give 0, 3, 0, 5.
    put32(dims, static_cast<std::uint32_t>(sheet.rows.size()));
    put16(dims, 0);
    put16(dims, static_cast<std::uint32_t>(cols));
    put16(dims, 0);
    biff8_record(s, 0x0200, dims);
    for (std::size_t r = 0; r < sheet.rows.size(); ++r) {
      for (std::size_t c = 0; c < sheet.rows[r].size(); ++c) {
        const TestCell& cell = sheet.rows[r][c];
        std::string b = cell_prefix(r, c);
        switch (cell.kind) {
          case TestCell::Kind::Empty: continue;
          // Each number is written as a full double; the compact form of xlsb is not used here.
          case TestCell::Kind::Number: put_double(b, cell.number); biff8_record(s, 0x0203, b); break;
          case TestCell::Kind::Text: put32(b, static_cast<std::uint32_t>(table.add(cell.text))); biff8_record(s, 0x00FD, b); break;
          case TestCell::Kind::Bool:
          case TestCell::Kind::Error:
            // Truth values and errors share one record type. The first byte is the value or the
            // error code, and the second tells which of them it is.
            b.push_back(cell.kind == TestCell::Kind::Bool ? static_cast<char>(cell.number != 0) : error_code_byte(cell.text)[0]);
            b.push_back(cell.kind == TestCell::Kind::Error ? 1 : 0);
            biff8_record(s, 0x0205, b);
            break;
          case TestCell::Kind::FormulaNumber:
            put_double(b, cell.number);
            b += formula_tail(cell.number);
            biff8_record(s, 0x0006, b);
            break;
          case TestCell::Kind::FormulaText:
            // The length 8 is given because the literal starts with zero bytes and would otherwise
            // make an empty string. FF FF in the last two bytes marks a result that is not a
            // number; the zero in the first byte says it is text.
            b += std::string("\0\0\0\0\0\0\xFF\xFF", 8);
            b += formula_tail(0);
            biff8_record(s, 0x0006, b);
            // The text must come directly after its formula record, since nothing but the position
            // links the two.
            biff8_record(s, 0x0207, long_unicode(cell.text));
            break;
        }
      }
    }
    biff8_record(s, 0x000A, "");
    substreams.push_back(std::move(s));
  }
  // Globals: BOF, one BOUNDSHEET per sheet (offsets patched below), SST, EOF.
  std::string globals;
  biff8_record(globals, 0x0809, bof(0x0005));
  std::string codepage;
  put16(codepage, 1200);
  biff8_record(globals, 0x0042, codepage);
  std::vector<std::size_t> offset_at;
  for (const TestSheet& sheet : sheets) {
    // Taken before the record is appended: four bytes of type and size come first, then the
    // placeholder for the offset. The opening record takes 20 bytes and the codepage record 6, so
    // the first placeholder is at 26 + 4 = 30.
    offset_at.push_back(globals.size() + 4);
    std::string b;
    put32(b, 0);
    b.push_back(0);
    b.push_back(0);
    b += short_unicode(sheet.name);
    biff8_record(globals, 0x0085, b);
  }
  globals += shared_string_records(table);
  biff8_record(globals, 0x000A, "");
  // Offsets count from the start of this stream, so the globals must have their full length before
  // the first one is worked out.
  std::string stream = globals;
  for (std::size_t i = 0; i < substreams.size(); ++i) {
    const auto offset = static_cast<std::uint32_t>(stream.size());
    // Overwrites the four zero bytes in place, low byte first. The length does not change, so
    // positions noted earlier stay valid.
    for (int k = 0; k < 4; ++k) stream[offset_at[i] + k] = static_cast<char>((offset >> (8 * k)) & 0xFF);
    stream += substreams[i];
  }

  gsf_init();
  GsfOutput* memory = gsf_output_memory_new();
  GsfOutfile* container = gsf_outfile_msole_new(memory);
  // Programs that open xls files look for the stream by this name.
  GsfOutput* child = gsf_outfile_new_child(container, "Workbook", FALSE);
  gsf_output_write(child, stream.size(), reinterpret_cast<const guint8*>(stream.data()));
  gsf_output_close(child);
  g_object_unref(child);
  // The stream is closed before its container, and closing the container completes the compound
  // file in memory. Only after that are the bytes and the size final.
  gsf_output_close(GSF_OUTPUT(container));
  g_object_unref(container);
  const guint8* bytes = gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(memory));
  // The bytes belong to memory, so they are copied before its last reference is dropped.
  std::string out(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(gsf_output_size(memory)));
  g_object_unref(memory);
  return out;
}

// Makes a header and one row per analysis: point number, comment, the oxide values and their
// total, so each row has oxides + 3 cells. The same arguments give the same sheet, as nothing in
// it is random.
TestSheet analyses_sheet(int analyses, int oxides) {
  static const char* NAMES[] = {"SiO2", "TiO2", "Al2O3", "Cr2O3", "FeO",  "MnO",  "MgO",  "CaO",
                                "Na2O", "K2O",  "P2O5",  "NiO",   "SO3",  "Cl",   "F",    "BaO",
                                "SrO",  "ZnO",  "V2O3",  "CoO"};
  TestSheet sheet{"Analyses", {}};
  std::vector<TestCell> header{TestCell::str("Point"), TestCell::str("Comment")};
  // Past the 20 listed names, headers are made from the index, such as X20O, so that any width has
  // distinct names.
  for (int k = 0; k < oxides; ++k) header.push_back(TestCell::str(k < 20 ? NAMES[k] : "X" + std::to_string(k) + "O"));
  header.push_back(TestCell::str("Total"));
  sheet.rows.push_back(std::move(header));
  for (int i = 0; i < analyses; ++i) {
    // Every third row has a comment with a comma in it; the others count through at most 50
    // endings, so long sheets repeat their texts.
    std::vector<TestCell> row{TestCell::num(i + 1), TestCell::str(i % 3 == 0 ? "gl, clear" : "ol core " + std::to_string(i % 50))};
    double total = 0.0;
    for (int k = 0; k < oxides; ++k) {
      // Spreads values over 0 to 99.999 with three decimals: i = 1 and k = 2 give 7919 + 209458 =
      // 217377, of which 17377 remains, so 17.377. The sum is computed in int, which limits
      // analyses to roughly 271000.
      const double v = ((i * 7919 + k * 104729) % 100000) / 1000.0;
      total += v;
      row.push_back(TestCell::num(v));
    }
    // The total covers all oxide columns, whereas the formula that xlsx and ods write for a number
    // names only C and D.
    row.push_back(TestCell::formula(total));
    sheet.rows.push_back(std::move(row));
  }
  return sheet;
}

}  // namespace quarvel::testing
