/*
 * Turns the bytes of a workbook into plain structs by following the links inside the package.
 * read_workbook unzips the parts and loads shared strings, bold flags and relationship targets
 * before it walks the sheets, because cells and sheets refer to these by index or id. Rows and
 * columns count from zero in the results, although the file counts from one. A missing required
 * part or unreadable XML throws, which fails the test that asked for it.
 */
#pragma once
// Reads a workbook back for tests: unzips it and parses the parts that matter
// (sheet order and names, cells with their kind, bold, column widths, formulas
// with their cached values, document properties).
#include <pugixml.hpp>
#include <zip.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace quarvel::testing {

enum class CellKind { Number, Text, Formula };

// The kind decides which of the other fields are filled; the rest keep their defaults.
struct ReadCell {
  CellKind kind = CellKind::Text;
  double number = 0.0;    // Number, and the cached value of a Formula
  // Kept beside the parsed number so that a test can compare the digits as they were written.
  std::string value_text;  // the stored <v> text of a Number or Formula
  std::string text;        // Text
  std::string formula;     // Formula, with its leading "="
  bool bold = false;
};

struct ReadSheet {
  std::string name;
  // The key is row, then column, so the map is sorted by row first; row_count relies on that.
  std::map<std::pair<std::uint32_t, std::uint16_t>, ReadCell> cells;
  std::map<std::uint16_t, double> widths;
  // Returns null for a cell the file does not hold. The pointer is good only while the sheet
  // exists.
  const ReadCell* at(std::uint32_t row, std::uint16_t col) const {
    auto it = cells.find({row, col});
    return it == cells.end() ? nullptr : &it->second;
  }
  // Text of a text cell, the <v> text of a number, "" when empty.
  std::string str(std::uint32_t row, std::uint16_t col) const {
    const ReadCell* c = at(row, col);
    if (c == nullptr) return "";
    return c->kind == CellKind::Text ? c->text : c->value_text;
  }
  // The last key has the highest row. Empty rows between filled ones count, those after the last
  // cell do not.
  std::uint32_t row_count() const { return cells.empty() ? 0 : cells.rbegin()->first.first + 1; }
};

struct ReadWorkbook {
  std::vector<ReadSheet> sheets;
  std::map<std::string, std::string> parts;  // every part of the package, raw
  std::string author;
  std::string created;
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& s : sheets) out.push_back(s.name);
    return out;
  }
  // The result points into sheets, so the workbook must outlive it.
  const ReadSheet* sheet(const std::string& name) const {
    for (const auto& s : sheets)
      if (s.name == name) return &s;
    return nullptr;
  }
};

inline std::pair<std::uint32_t, std::uint16_t> parse_cell_ref(const std::string& ref) {
  std::uint32_t col = 0;
  std::size_t i = 0;
  while (i < ref.size() && ref[i] >= 'A' && ref[i] <= 'Z') col = col * 26 + static_cast<std::uint32_t>(ref[i++] - 'A' + 1);
  const std::uint32_t row = static_cast<std::uint32_t>(std::stoul(ref.substr(i)));
  // "AB12" gives column 1 * 26 + 2 = 28 and row 12, returned as row 11 and column 27.
  return {row - 1, static_cast<std::uint16_t>(col - 1)};
}

inline std::map<std::string, std::string> unzip_all(const std::vector<std::uint8_t>& bytes) {
  zip_error_t error;
  zip_error_init(&error);
  // The 0 tells libzip not to free the buffer. It reads straight from bytes, which must stay alive
  // until the archive is closed.
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  if (source == nullptr) throw std::runtime_error("zip source");
  // The extra flag asks libzip for stricter consistency checks on the archive.
  zip_t* archive = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
  if (archive == nullptr) {
    // An opened archive takes over the source, so it is freed here only because opening failed.
    zip_source_free(source);
    throw std::runtime_error(std::string("not a zip: ") + zip_error_strerror(&error));
  }
  std::map<std::string, std::string> parts;
  const zip_int64_t n = zip_get_num_entries(archive, 0);
  for (zip_int64_t i = 0; i < n; ++i) {
    zip_stat_t st;
    zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st);
    // The size is that of the unpacked data, so one read must fill the string; a shorter read is
    // treated as an error.
    std::string data(static_cast<std::size_t>(st.size), '\0');
    zip_file_t* f = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
    if (f == nullptr || zip_fread(f, data.data(), data.size()) != static_cast<zip_int64_t>(data.size()))
      throw std::runtime_error("zip read");
    zip_fclose(f);
    parts[st.name] = std::move(data);
  }
  zip_close(archive);
  return parts;
}

inline pugi::xml_document parse_xml(const std::string& text, const std::string& part) {
  pugi::xml_document doc;
  if (!doc.load_buffer(text.data(), text.size())) throw std::runtime_error("bad XML in " + part);
  return doc;
}

// Undoes the "_xHHHH_" escapes of cell texts, the character written as UTF-8.
inline std::string unescape_cell_text(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // An escape is seven characters long. Anything that does not match in full, such as "_x12_",
    // is copied as it stands.
    if (s[i] == '_' && i + 6 < s.size() && s[i + 1] == 'x' && s[i + 6] == '_') {
      const std::string hex = s.substr(i + 2, 4);
      if (hex.find_first_not_of("0123456789ABCDEFabcdef") == std::string::npos) {
        const unsigned long c = std::stoul(hex, nullptr, 16);
        // The code is written in one, two or three UTF-8 bytes. Four hex digits reach FFFF at
        // most, so three are enough: FFFE becomes EF BF BE.
        if (c < 0x80) {
          out += static_cast<char>(c);
        } else if (c < 0x800) {
          out += static_cast<char>(0xC0 | (c >> 6));
          out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
          out += static_cast<char>(0xE0 | (c >> 12));
          out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
          out += static_cast<char>(0x80 | (c & 0x3F));
        }
        // With the step of the loop this passes all seven characters. The output is not scanned
        // again, so "_x005F_x0007_" gives the literal text "_x0007_".
        i += 6;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

inline std::string all_text(pugi::xml_node si) {
  std::string out;
  // A formatted string is split into runs with a text element each, so all of them are joined.
  for (auto t : si.select_nodes(".//t")) out += t.node().text().get();
  return unescape_cell_text(out);
}

inline ReadWorkbook read_workbook(const std::vector<std::uint8_t>& bytes) {
  ReadWorkbook book;
  book.parts = unzip_all(bytes);
  // The references stay valid because the parts are not changed after unzipping.
  auto part = [&](const std::string& name) -> const std::string& {
    auto it = book.parts.find(name);
    if (it == book.parts.end()) throw std::runtime_error("missing part " + name);
    return it->second;
  };

  std::vector<std::string> strings;
  if (book.parts.count("xl/sharedStrings.xml")) {
    auto sst = parse_xml(part("xl/sharedStrings.xml"), "sharedStrings");
    // Cells name a shared string by its position, so the order of the file is kept and empty
    // strings take a place too.
    for (auto si : sst.child("sst").children("si")) strings.push_back(all_text(si));
  }

  // A cell gives the index of a format, and the format gives the index of a font. Resolving that
  // here leaves one lookup per cell.
  std::vector<bool> bold_xf;
  {
    auto styles = parse_xml(part("xl/styles.xml"), "styles");
    std::vector<bool> bold_font;
    for (auto font : styles.child("styleSheet").child("fonts").children("font"))
      bold_font.push_back(static_cast<bool>(font.child("b")));
    for (auto xf : styles.child("styleSheet").child("cellXfs").children("xf")) {
      const auto id = xf.attribute("fontId").as_uint();
      bold_xf.push_back(id < bold_font.size() && bold_font[id]);
    }
  }

  // The workbook part gives each sheet a name and a relationship id; only the relationships tell
  // which part holds it. The targets are taken as relative to "xl/".
  std::map<std::string, std::string> targets;
  {
    auto rels = parse_xml(part("xl/_rels/workbook.xml.rels"), "rels");
    for (auto r : rels.child("Relationships").children("Relationship"))
      targets[r.attribute("Id").value()] = r.attribute("Target").value();
  }
  auto wb = parse_xml(part("xl/workbook.xml"), "workbook");
  for (auto s : wb.child("workbook").child("sheets").children("sheet")) {
    ReadSheet sheet;
    sheet.name = s.attribute("name").value();
    const std::string target = "xl/" + targets.at(s.attribute("r:id").value());
    auto xml = parse_xml(part(target), target);
    auto ws = xml.child("worksheet");
    // One entry can cover a range of columns, both ends included and counted from one.
    for (auto col : ws.child("cols").children("col"))
      for (unsigned c = col.attribute("min").as_uint(); c <= col.attribute("max").as_uint(); ++c)
        sheet.widths[static_cast<std::uint16_t>(c - 1)] = col.attribute("width").as_double();
    for (auto row : ws.child("sheetData").children("row")) {
      for (auto c : row.children("c")) {
        ReadCell cell;
        // A cell without a style attribute reads as 0, the first format.
        const auto style = c.attribute("s").as_uint();
        cell.bold = style < bold_xf.size() && bold_xf[style];
        const std::string type = c.attribute("t").value();
        const std::string v = c.child("v").text().get();
        // Tested before the type, because a formula with a text result also carries a type.
        if (c.child("f")) {
          cell.kind = CellKind::Formula;
          cell.formula = std::string("=") + c.child("f").text().get();
          cell.value_text = v;
          cell.number = std::strtod(v.c_str(), nullptr);
        } else if (type == "s") {
          cell.kind = CellKind::Text;
          // An index beyond the table throws here instead of giving a wrong text.
          cell.text = strings.at(std::stoul(v));
        } else if (type == "inlineStr") {
          cell.kind = CellKind::Text;
          cell.text = all_text(c.child("is"));
        } else if (type == "str") {
          cell.kind = CellKind::Text;
          cell.text = v;
        } else {
          // This branch takes whatever type was not matched above, including a missing one, which
          // is how plain numbers are stored.
          cell.kind = CellKind::Number;
          cell.value_text = v;
          cell.number = std::strtod(v.c_str(), nullptr);
        }
        sheet.cells[parse_cell_ref(c.attribute("r").value())] = cell;
      }
    }
    book.sheets.push_back(std::move(sheet));
  }

  // This part is optional; without it author and creation time stay empty.
  if (book.parts.count("docProps/core.xml")) {
    auto core = parse_xml(part("docProps/core.xml"), "core");
    // pugixml does not resolve namespaces, so the prefixes must match the file literally.
    auto props = core.child("cp:coreProperties");
    book.author = props.child("dc:creator").text().get();
    book.created = props.child("dcterms:created").text().get();
  }
  return book;
}

}  // namespace quarvel::testing
