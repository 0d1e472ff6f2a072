// ods: an OpenDocument spreadsheet, all sheets in content.xml. Repeated rows
// and cells stay one entry each until the sheet's text is written, where the
// text limit bounds them.
#include <pugixml.hpp>

#include <algorithm>

#include "core/text.h"
#include "tables/readers.h"
#include "tables/sheet_grid.h"
#include "tables/xml_names.h"

namespace quarvel::tables {

namespace {

// A repeat count; absent or unreadable counts once, and 0 too. Counts are
// capped far above any sheet's size, so sums of them cannot overflow.
std::uint64_t repeat_of(const pugi::xml_node& node, std::string_view attribute) {
  const pugi::xml_attribute a = attribute_named(node, attribute);
  if (!a) return 1;
  const auto n = parse_u64(trim(a.value()));
  return n && *n > 0 ? std::min<std::uint64_t>(*n, 1ull << 32) : 1;
}

// The text of a cell's paragraphs, joined by line feeds. Spaces (text:s)
// count against the sheet text limit before they are written.
bool paragraph_text(const pugi::xml_node& node, std::string& out) {
  for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
    if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
      out += child.value();
    } else if (is_named(child, "s")) {
      const std::uint64_t count = repeat_of(child, "c");
      if (out.size() + count > SHEET_TEXT_LIMIT) return false;
      out.append(count, ' ');
    } else if (is_named(child, "tab")) {
      out.push_back('\t');
    } else if (is_named(child, "line-break")) {
      out.push_back('\n');
    } else if (is_named(child, "annotation") || is_named(child, "note")) {
      continue;  // a comment on the cell, not its value
    } else if (child.type() == pugi::node_element) {
      if (!paragraph_text(child, out)) return false;
    }
  }
  return true;
}

bool cell_text(const pugi::xml_node& cell, std::string& out) {
  bool first = true;
  for (pugi::xml_node p = cell.first_child(); p; p = p.next_sibling()) {
    if (!is_named(p, "p") && !is_named(p, "h")) continue;
    if (!first) out.push_back('\n');
    first = false;
    if (!paragraph_text(p, out)) return false;
  }
  return true;
}

class OdsSource final : public WorkbookSource {
 public:
  OdsSource(std::unique_ptr<std::string> bytes, std::unique_ptr<pugi::xml_document> document, std::vector<pugi::xml_node> tables)
      : bytes_(std::move(bytes)), document_(std::move(document)), tables_(std::move(tables)) {
    for (const pugi::xml_node& table : tables_) names_.emplace_back(attribute_named(table, "name").value());
  }

  WorkbookFormat format() const override { return WorkbookFormat::Ods; }
  const std::vector<std::string>& sheet_names() const override { return names_; }

  SheetText sheet_text(std::size_t index) override {
    if (index >= tables_.size()) return {SheetText::Outcome::Unreadable, {}, "no such sheet."};
    SheetGrid grid;
    std::uint64_t row = 0;
    if (!read_rows(tables_[index], grid, row)) return {SheetText::Outcome::OverLimit, {}, sheet_limit_message(names_[index])};
    return grid.render(names_[index]);
  }

 private:
  // Rows may stand in header-row, row-group and rows wrappers.
  static bool read_rows(const pugi::xml_node& parent, SheetGrid& grid, std::uint64_t& row) {
    for (pugi::xml_node node = parent.first_child(); node; node = node.next_sibling()) {
      if (node.type() != pugi::node_element) continue;
      const std::string_view name = local_name(node.name());
      if (name == "table-row") {
        const std::uint64_t rows = repeat_of(node, "number-rows-repeated");
        if (!read_row(node, grid, row, rows)) return false;
        row += rows;
        if (row > MAX_SHEET_ROWS) return true;  // only empty rows can stand there
      } else if (name == "table-header-rows" || name == "table-row-group" || name == "table-rows") {
        if (!read_rows(node, grid, row)) return false;
      }
    }
    return true;
  }

  static bool read_row(const pugi::xml_node& row_node, SheetGrid& grid, std::uint64_t row, std::uint64_t rows) {
    std::uint64_t col = 0;
    std::string text;
    for (pugi::xml_node cell = row_node.first_child(); cell; cell = cell.next_sibling()) {
      if (!is_named(cell, "table-cell") && !is_named(cell, "covered-table-cell")) continue;
      const std::uint64_t cols = repeat_of(cell, "number-columns-repeated");
      const std::string_view type = attribute_named(cell, "value-type").value();
      text.clear();
      const bool has_text = child_named(cell, "p") || child_named(cell, "h");
      if (has_text && !cell_text(cell, text)) return false;
      const bool empty = type.empty() && text.empty();
      if (!empty) {
        if (row + rows > MAX_SHEET_ROWS || col + cols > MAX_SHEET_COLUMNS) {
          grid.mark_outside();
          return true;
        }
        const auto r = static_cast<std::uint32_t>(row);
        const auto c = static_cast<std::uint32_t>(col);
        const auto nr = static_cast<std::uint32_t>(rows);
        const auto nc = static_cast<std::uint32_t>(cols);
        std::optional<double> number;
        if (type == "float" || type == "percentage" || type == "currency") {
          number = parse_f64(trim(attribute_named(cell, "value").value()));
        } else if (type == "date") {
          number = date_serial(trim(attribute_named(cell, "date-value").value()));
        } else if (type == "time") {
          number = duration_days(trim(attribute_named(cell, "time-value").value()));
        }
        if (number) {
          grid.number(r, c, *number, nr, nc);
        } else if (type == "boolean") {
          const std::string_view value = trim(attribute_named(cell, "boolean-value").value());
          grid.boolean(r, c, value == "true" || value == "1", nr, nc);
        } else if (type == "string" && attribute_named(cell, "string-value")) {
          grid.text(r, c, attribute_named(cell, "string-value").value(), nr, nc);
        } else {
          grid.text(r, c, text, nr, nc);
        }
      }
      col += cols;
      if (col > MAX_SHEET_COLUMNS) break;  // only empty cells can stand there
    }
    return true;
  }

  std::unique_ptr<std::string> bytes_;  // the document points into it
  std::unique_ptr<pugi::xml_document> document_;
  std::vector<pugi::xml_node> tables_;
  std::vector<std::string> names_;
};

}  // namespace

Result<std::unique_ptr<WorkbookSource>> open_ods(ZipPackage package) {
  if (package.has("mimetype")) {
    auto mimetype = package.read("mimetype");
    if (!mimetype) return Error{mimetype.error()};
    const std::string type(trim(*mimetype));
    if (type.find("opendocument.spreadsheet") == std::string::npos)
      return Error{"it is an OpenDocument file but not a spreadsheet (" + type.substr(0, 80) + ")."};
  }
  ZipPackage::Read content = package.read_part("content.xml");
  if (!content.ok) return Error{content.message};
  auto document = std::make_unique<pugi::xml_document>();
  auto bytes = std::make_unique<std::string>(std::move(content.bytes));
  const pugi::xml_parse_result parsed = document->load_buffer_inplace(
      bytes->data(), bytes->size(), pugi::parse_default | pugi::parse_ws_pcdata, pugi::encoding_auto);
  if (!parsed) return Error{xml_error_message("content.xml", parsed.description())};
  const pugi::xml_node spreadsheet = child_named(child_named(document->document_element(), "body"), "spreadsheet");
  if (!spreadsheet) return Error{"content.xml holds no spreadsheet."};
  std::vector<pugi::xml_node> tables;
  for (pugi::xml_node table : spreadsheet.children())
    if (is_named(table, "table")) tables.push_back(table);
  return std::unique_ptr<WorkbookSource>(
      std::make_unique<OdsSource>(std::move(bytes), std::move(document), std::move(tables)));
}

}  // namespace quarvel::tables
