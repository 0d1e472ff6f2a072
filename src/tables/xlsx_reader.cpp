// xlsx and xlsm: Office Open XML packages of XML parts. The workbook part is
// found through the package relationships, the sheets in its <sheets> list
// through its own relationships, never by file names.
#include <pugixml.hpp>

#include "base/utf8.h"
#include "core/text.h"
#include "tables/readers.h"
#include "tables/sheet_grid.h"
#include "tables/xml_names.h"

namespace quarvel::tables {

namespace {

constexpr unsigned XML_OPTIONS = pugi::parse_default | pugi::parse_ws_pcdata_single;

struct XmlPart {
  std::string bytes;  // parsed in place: the document points into it
  pugi::xml_document document;
};

struct XmlRead {
  bool ok = false;
  bool over_limit = false;
  std::string message;
};

// Reads and parses one part into `part`.
XmlRead load_xml(const ZipPackage& package, std::string_view name, XmlPart& part) {
  ZipPackage::Read read = package.read_part(name);
  if (!read.ok) return {false, read.over_limit, read.message};
  part.bytes = std::move(read.bytes);
  const pugi::xml_parse_result parsed =
      part.document.load_buffer_inplace(part.bytes.data(), part.bytes.size(), XML_OPTIONS, pugi::encoding_auto);
  if (!parsed) return {false, false, xml_error_message(name, parsed.description())};
  return {true, false, {}};
}

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Cell texts escape characters that XML cannot hold as _xHHHH_.
std::string decode_escapes(std::string_view text) {
  if (text.find("_x") == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '_' && i + 6 < text.size() && text[i + 1] == 'x' && is_hex(text[i + 2]) && is_hex(text[i + 3]) &&
        is_hex(text[i + 4]) && is_hex(text[i + 5]) && text[i + 6] == '_') {
      append_utf8(out, static_cast<char32_t>(std::stoul(std::string(text.substr(i + 2, 4)), nullptr, 16)));
      i += 7;
      continue;
    }
    out.push_back(text[i++]);
  }
  return out;
}

// The text of a string item: its <t>, or the <t> of every rich run; phonetic
// runs (<rPh>) are not part of the text.
std::string string_item_text(const pugi::xml_node& item) {
  std::string text;
  for (pugi::xml_node child = item.first_child(); child; child = child.next_sibling()) {
    if (is_named(child, "t")) {
      text += child.text().get();
    } else if (is_named(child, "r")) {
      if (pugi::xml_node t = child_named(child, "t")) text += t.text().get();
    }
  }
  return decode_escapes(text);
}

// "AB12" to zero-based column and row; false when it is no cell reference.
bool parse_reference(std::string_view ref, std::uint32_t& row, std::uint32_t& col) {
  std::size_t i = 0;
  std::uint64_t c = 0;
  while (i < ref.size() && ((ref[i] >= 'A' && ref[i] <= 'Z') || (ref[i] >= 'a' && ref[i] <= 'z'))) {
    c = c * 26 + static_cast<std::uint64_t>(ascii_lower(ref[i]) - 'a' + 1);
    if (c > UINT32_MAX) return false;
    ++i;
  }
  const auto r = parse_u32(ref.substr(i));
  if (i == 0 || !r || *r == 0) return false;
  row = *r - 1;
  col = static_cast<std::uint32_t>(c - 1);
  return true;
}

class XlsxSource final : public WorkbookSource {
 public:
  XlsxSource(ZipPackage package, std::vector<std::string> names, std::vector<std::string> parts,
             std::vector<std::string> shared)
      : package_(std::move(package)), names_(std::move(names)), parts_(std::move(parts)), shared_(std::move(shared)) {}

  WorkbookFormat format() const override { return WorkbookFormat::Xlsx; }
  const std::vector<std::string>& sheet_names() const override { return names_; }

  SheetText sheet_text(std::size_t index) override {
    if (index >= parts_.size()) return {SheetText::Outcome::Unreadable, {}, "no such sheet."};
    if (parts_[index].empty()) return {};  // a chart or dialog sheet: no cells
    XmlPart part;
    const XmlRead read = load_xml(package_, parts_[index], part);
    if (!read.ok)
      return {read.over_limit ? SheetText::Outcome::OverLimit : SheetText::Outcome::Unreadable, {}, read.message};
    SheetGrid grid(&shared_);
    const pugi::xml_node data = child_named(part.document.document_element(), "sheetData");
    std::uint64_t next_row = 0;
    for (pugi::xml_node row = data.first_child(); row; row = row.next_sibling()) {
      if (!is_named(row, "row")) continue;
      std::uint64_t row_index = next_row;
      if (pugi::xml_attribute r = attribute_named(row, "r")) {
        const auto number = parse_u32(r.value());
        if (!number || *number == 0) return unreadable("a row number does not read");
        row_index = *number - 1;
      }
      if (row_index > UINT32_MAX) return unreadable("the rows pass the largest row number");
      std::uint64_t next_col = 0;
      for (pugi::xml_node c = row.first_child(); c; c = c.next_sibling()) {
        if (!is_named(c, "c")) continue;
        std::uint32_t cell_row = static_cast<std::uint32_t>(row_index);
        std::uint32_t cell_col = 0;
        if (pugi::xml_attribute r = attribute_named(c, "r")) {
          if (!parse_reference(r.value(), cell_row, cell_col)) return unreadable("a cell reference does not read");
        } else {
          if (next_col > UINT32_MAX) return unreadable("the cells pass the largest column number");
          cell_col = static_cast<std::uint32_t>(next_col);
        }
        next_col = std::uint64_t(cell_col) + 1;
        if (!read_cell(c, cell_row, cell_col, grid)) return unreadable("a shared string index names no string");
      }
      next_row = row_index + 1;
    }
    return grid.render(names_[index]);
  }

 private:
  SheetText unreadable(std::string_view why) const {
    return {SheetText::Outcome::Unreadable, {}, std::string(why) + "."};
  }

  static bool read_cell(const pugi::xml_node& c, std::uint32_t row, std::uint32_t col, SheetGrid& grid) {
    const std::string_view type = attribute_named(c, "t").value();
    if (type == "inlineStr") {
      if (pugi::xml_node is = child_named(c, "is")) grid.text(row, col, string_item_text(is));
      return true;
    }
    const pugi::xml_node v = child_named(c, "v");
    if (!v) return true;  // no value, or a formula without a cached result
    const std::string_view value = v.text().get();
    if (type == "s") {
      const auto index = parse_u64(trim(value));
      return index && grid.shared_text(row, col, *index);
    }
    if (type == "b") {
      grid.boolean(row, col, trim(value) == "1" || eq_ignore_ascii_case(trim(value), "true"));
    } else if (type == "e") {
      grid.error(row, col, std::string(value));
    } else if (type == "str") {
      grid.text(row, col, decode_escapes(value));
    } else if (type == "d") {
      if (const auto serial = date_serial(trim(value))) grid.number(row, col, *serial);
      else grid.text(row, col, std::string(value));
    } else if (const auto number = parse_f64(trim(value))) {
      grid.number(row, col, *number);
    } else {
      grid.text(row, col, decode_escapes(value));
    }
    return true;
  }

  ZipPackage package_;
  std::vector<std::string> names_;
  std::vector<std::string> parts_;  // empty for a sheet without cells
  std::vector<std::string> shared_;
};

// The content type of a part: its Override, else the Default of its extension.
std::string content_type_of(const pugi::xml_document& types, std::string_view part) {
  const std::string absolute = "/" + std::string(part);
  std::string by_extension;
  const std::size_t dot = part.rfind('.');
  const std::string extension = dot == std::string_view::npos ? "" : ascii_lowercase(part.substr(dot + 1));
  for (pugi::xml_node node : types.document_element().children()) {
    if (is_named(node, "Override") && eq_ignore_ascii_case(attribute_named(node, "PartName").value(), absolute))
      return attribute_named(node, "ContentType").value();
    if (is_named(node, "Default") && ascii_lowercase(attribute_named(node, "Extension").value()) == extension)
      by_extension = attribute_named(node, "ContentType").value();
  }
  return by_extension;
}

}  // namespace

std::string xml_error_message(std::string_view part, const char* description) {
  return "the part " + std::string(part) + " is not well-formed XML (" + ascii_lowercase(description) + ").";
}

bool relationship_is(const Relationship& relationship, std::string_view kind) {
  const std::string_view type = relationship.type;
  return type.size() > kind.size() && type.substr(type.size() - kind.size()) == kind &&
         type[type.size() - kind.size() - 1] == '/';
}

Result<std::vector<Relationship>> read_relationships(const ZipPackage& package, std::string_view part) {
  std::vector<Relationship> relationships;
  const std::string rels = relationships_part(part);
  if (!package.has(rels)) return relationships;
  XmlPart xml;
  const XmlRead read = load_xml(package, rels, xml);
  if (!read.ok) return Error{read.message};
  for (pugi::xml_node node : xml.document.document_element().children()) {
    if (!is_named(node, "Relationship")) continue;
    Relationship relationship;
    relationship.id = attribute_named(node, "Id").value();
    relationship.type = attribute_named(node, "Type").value();
    relationship.external = eq_ignore_ascii_case(attribute_named(node, "TargetMode").value(), "External");
    relationship.target = relationship.external ? "" : resolve_part(part, attribute_named(node, "Target").value());
    relationships.push_back(std::move(relationship));
  }
  return relationships;
}

Result<std::unique_ptr<WorkbookSource>> open_office_package(ZipPackage package) {
  XmlPart types;
  if (XmlRead read = load_xml(package, "[Content_Types].xml", types); !read.ok) return Error{read.message};

  // The main document: the package's officeDocument relationship.
  auto package_rels = read_relationships(package, "");
  if (!package_rels) return Error{package_rels.error()};
  std::string workbook_part;
  for (const Relationship& r : *package_rels)
    if (!r.external && relationship_is(r, "officeDocument")) workbook_part = r.target;
  if (workbook_part.empty()) return Error{"the package names no main document."};
  if (!package.has(workbook_part)) return Error{"the workbook part " + workbook_part + " is missing."};

  const std::string content_type = ascii_lowercase(content_type_of(types.document, workbook_part));
  if (content_type.find("sheet.binary") != std::string::npos) return open_xlsb(std::move(package), workbook_part);
  if (content_type.find("spreadsheetml") == std::string::npos && content_type.find("ms-excel") == std::string::npos)
    return Error{"the package is not a spreadsheet (its main document is " +
                 (content_type.empty() ? std::string("of no known type") : content_type) + ")."};

  XmlPart workbook;
  if (XmlRead read = load_xml(package, workbook_part, workbook); !read.ok) return Error{read.message};
  auto rels = read_relationships(package, workbook_part);
  if (!rels) return Error{rels.error()};

  std::vector<std::string> shared;
  for (const Relationship& r : *rels) {
    if (r.external || !relationship_is(r, "sharedStrings")) continue;
    XmlPart strings;
    if (XmlRead read = load_xml(package, r.target, strings); !read.ok) return Error{read.message};
    for (pugi::xml_node si : strings.document.document_element().children())
      if (is_named(si, "si")) shared.push_back(string_item_text(si));
    break;
  }

  std::vector<std::string> names;
  std::vector<std::string> parts;
  const pugi::xml_node sheets = child_named(workbook.document.document_element(), "sheets");
  for (pugi::xml_node sheet : sheets.children()) {
    if (!is_named(sheet, "sheet")) continue;
    std::string id;
    for (pugi::xml_attribute a = sheet.first_attribute(); a; a = a.next_attribute())
      if (has_prefix(a.name()) && local_name(a.name()) == "id") id = a.value();
    std::string part;
    for (const Relationship& r : *rels)
      if (r.id == id && !r.external && relationship_is(r, "worksheet")) part = r.target;
    names.emplace_back(attribute_named(sheet, "name").value());
    parts.push_back(std::move(part));
  }
  return std::unique_ptr<WorkbookSource>(
      std::make_unique<XlsxSource>(std::move(package), std::move(names), std::move(parts), std::move(shared)));
}

}  // namespace quarvel::tables
