// xlsx and xlsm: Office Open XML packages of XML parts. The workbook part is
// found through the package relationships, the sheets in its <sheets> list
// through its own relationships, never by file names. Every part is read as
// a stream (see xml_stream.h).
#include <charconv>

#include "base/utf8.h"
#include "core/text.h"
#include "tables/cell_text.h"
#include "tables/readers.h"
#include "tables/xml_stream.h"

namespace quarvel::tables {

namespace {

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Cell texts escape characters that XML cannot hold as _xHHHH_.
void append_unescaped(std::string& out, std::string_view text) {
  // Most texts hold no escape, so they are copied whole. The loop below is needed just when "_x"
  // occurs somewhere.
  if (text.find("_x") == std::string_view::npos) {
    out.append(text);
    return;
  }
  std::size_t i = 0;
  while (i < text.size()) {
    // An escape takes exactly seven characters, so i + 6 must still be inside the text; anything
    // shorter or malformed is copied as it stands. An escaped underscore protects what follows it:
    // "_x005F_x000D_" gives "_" for its first seven characters, and the rest, "x000D_", no longer
    // starts with an underscore, so the result is the literal "_x000D_".
    if (text[i] == '_' && i + 6 < text.size() && text[i + 1] == 'x' && is_hex(text[i + 2]) && is_hex(text[i + 3]) &&
        is_hex(text[i + 4]) && is_hex(text[i + 5]) && text[i + 6] == '_') {
      unsigned code = 0;
      std::from_chars(text.data() + i + 2, text.data() + i + 6, code, 16);
      append_utf8(out, static_cast<char32_t>(code));
      i += 7;
      continue;
    }
    out.push_back(text[i++]);
  }
}

// "AB12" to zero-based column and row; false when it is no cell reference.
bool parse_reference(std::string_view ref, std::uint32_t& row, std::uint32_t& col) {
  std::size_t i = 0;
  std::uint64_t c = 0;
  while (i < ref.size() && ((ref[i] >= 'A' && ref[i] <= 'Z') || (ref[i] >= 'a' && ref[i] <= 'z'))) {
    c = c * 26 + static_cast<std::uint64_t>(ascii_lower(ref[i]) - 'a' + 1);
    // Checked after each letter, so a long run of letters is refused before the 64-bit sum can
    // wrap.
    if (c > UINT32_MAX) return false;
    ++i;
  }
  const auto r = parse_u32(ref.substr(i));
  // With no letters c would still be 0 and c - 1 below would wrap; row 0 is refused for the same
  // reason, as rows count from 1 in the file.
  if (i == 0 || !r || *r == 0) return false;
  row = *r - 1;
  col = static_cast<std::uint32_t>(c - 1);
  return true;
}

// Collects the text of a string item (<si> or <is>): its <t>, or the <t> of
// every rich run; phonetic runs (<rPh>) are not part of the text. `item_depth`
// is the depth of the item element.
class StringItem {
 public:
  void begin(std::size_t item_depth) {
    // All depths are compared with this one, so the same class serves an <si> at depth 2 and an
    // <is> at depth 5.
    item_depth_ = item_depth;
    text_depth_ = 0;
    raw_.clear();
  }
  void start(std::string_view local, std::size_t depth) {
    // For an <si> at depth 2, a plain <t> is at depth 3 and the <t> of a run at depth 4. A
    // phonetic <t> is at depth 4 as well, so depth alone cannot tell them apart and in_run_ has to
    // be set.
    if (local == "t" && (depth == item_depth_ + 1 || (depth == item_depth_ + 2 && in_run_))) text_depth_ = depth;
    if (local == "r" && depth == item_depth_ + 1) in_run_ = true;
  }
  void end(std::string_view local, std::size_t depth) {
    if (depth == text_depth_) text_depth_ = 0;
    if (local == "r" && depth == item_depth_ + 1) in_run_ = false;
  }
  void text(std::string_view chars) {
    if (text_depth_ != 0) raw_.append(chars);
  }
  // The item's text with its escapes undone.
  std::string_view result() {
    done_.clear();
    append_unescaped(done_, raw_);
    return done_;
  }

 private:
  std::size_t item_depth_ = 0;
  // Depth of the open <t> whose characters count, or 0 when there is none; no element has depth 0.
  std::size_t text_depth_ = 0;
  bool in_run_ = false;
  std::string raw_, done_;
};

// [Content_Types].xml: the content type of each part.
class ContentTypes final : public XmlHandler {
 public:
  // PartName is written with a leading slash while part names here have none, so the slash is
  // added once for the comparison. The extension is kept in lower case: "xl/workbook.xml" gives
  // "/xl/workbook.xml" and "xml".
  explicit ContentTypes(std::string_view part) : absolute_("/" + std::string(part)) {
    const std::size_t dot = part.rfind('.');
    extension_ = dot == std::string_view::npos ? "" : ascii_lowercase(part.substr(dot + 1));
  }
  void start(std::string_view local, std::span<const XmlAttribute> a, std::size_t depth) override {
    if (depth != 2) return;
    if (local == "Override" && eq_ignore_ascii_case(attribute(a, "PartName"), absolute_) && override_.empty())
      override_ = attribute(a, "ContentType");
    if (local == "Default" && ascii_lowercase(attribute(a, "Extension")) == extension_)
      by_extension_ = attribute(a, "ContentType");
  }
  // An Override names this very part and so beats the Default for its extension, whichever came
  // first in the document.
  std::string type() const { return override_.empty() ? by_extension_ : override_; }

 private:
  std::string absolute_, extension_, override_, by_extension_;
};

// Collects the entries of one .rels part in document order. Targets are resolved against source_,
// the part that owns the relationships, not against the .rels part itself.
class Relationships final : public XmlHandler {
 public:
  explicit Relationships(std::string_view source) : source_(source) {}
  void start(std::string_view local, std::span<const XmlAttribute> a, std::size_t depth) override {
    if (depth != 2 || local != "Relationship") return;
    Relationship r;
    r.id = attribute(a, "Id");
    r.type = attribute(a, "Type");
    r.external = eq_ignore_ascii_case(attribute(a, "TargetMode"), "External");
    // An external target is no part of the package, so it is left empty rather than resolved to a
    // part name.
    r.target = r.external ? "" : resolve_part(source_, attribute(a, "Target"));
    list.push_back(std::move(r));
  }
  std::vector<Relationship> list;

 private:
  std::string source_;
};

// The <sheets> of the workbook part: each sheet's name and relationship id.
class SheetList final : public XmlHandler {
 public:
  void start(std::string_view local, std::span<const XmlAttribute> a, std::size_t depth) override {
    if (depth == 2 && local == "sheets") in_sheets_ = true;
    // The id must be the prefixed one (r:id), since that is the key into the workbook's
    // relationships. An attribute written without a prefix does not match.
    if (depth == 3 && in_sheets_ && local == "sheet")
      sheets.push_back({sheet_name(attribute(a, "name")), std::string(attribute(a, "id", true))});
  }
  void end(std::string_view, std::size_t depth) override {
    if (depth == 2) in_sheets_ = false;
  }
  std::vector<std::pair<std::string, std::string>> sheets;  // name, relationship id

 private:
  bool in_sheets_ = false;
};

// Builds the table that cells of type "s" point into by position. Each <si> adds one string at its
// end tag, even an empty one; skipping one would shift the index of every string after it.
class SharedStringTable final : public XmlHandler {
 public:
  void start(std::string_view local, std::span<const XmlAttribute>, std::size_t depth) override {
    if (depth == 2 && local == "si") {
      in_item_ = true;
      item_.begin(depth);
    } else if (in_item_) {
      item_.start(local, depth);
    }
  }
  void end(std::string_view local, std::size_t depth) override {
    if (!in_item_) return;
    if (depth == 2) {
      strings.add(item_.result());
      in_item_ = false;
    } else {
      item_.end(local, depth);
    }
  }
  void text(std::string_view chars) override {
    if (in_item_) item_.text(chars);
  }
  SharedStrings strings;

 private:
  bool in_item_ = false;
  StringItem item_;
};

// One worksheet's <sheetData>: rows of cells into the sheet's rows.
class Worksheet final : public XmlHandler {
 public:
  explicit Worksheet(SheetRows& rows) : rows_(rows) {}

  void start(std::string_view local, std::span<const XmlAttribute> a, std::size_t depth) override {
    if (depth == 2) {
      // Just the first <sheetData> is read. Any other element at depth 2 sets in_data_ to false,
      // so its descendants are ignored.
      in_data_ = local == "sheetData" && !data_seen_;
      data_seen_ = data_seen_ || in_data_;
      return;
    }
    if (!in_data_) return;
    if (depth == 3 && local == "row") {
      in_row_ = true;
      // A row without a number follows the one before it: after row 5 of the file, next_row_ is 5,
      // which is row 6 there. The counter has 64 bits so that passing the last 32-bit row shows in
      // the check below instead of wrapping to 0.
      row_ = next_row_;
      if (has_attribute(a, "r")) {
        const auto number = parse_u32(attribute(a, "r"));
        if (!number || *number == 0) return damaged("a row number does not read");
        row_ = *number - 1;
      }
      if (row_ > UINT32_MAX) return damaged("the rows pass the largest row number");
      next_col_ = 0;
    } else if (depth == 4 && in_row_ && local == "c") {
      in_cell_ = true;
      // Copied, not kept as a view: the attribute's bytes belong to the parser and last for this
      // event, while the type is needed at the cell's end tag.
      type_ = attribute(a, "t");
      cell_row_ = static_cast<std::uint32_t>(row_);
      if (has_attribute(a, "r")) {
        // A cell's own reference decides both its column and its row, replacing the row taken from
        // the enclosing <row>.
        if (!parse_reference(attribute(a, "r"), cell_row_, cell_col_)) return damaged("a cell reference does not read");
      } else {
        if (next_col_ > UINT32_MAX) return damaged("the cells pass the largest column number");
        cell_col_ = static_cast<std::uint32_t>(next_col_);
      }
      // Set from the column in use, so a cell without a reference lands right after its neighbour:
      // after C1 (column 2) comes column 3.
      next_col_ = std::uint64_t(cell_col_) + 1;
      value_.clear();
      // These flags describe one cell. Left over from the cell before, they would give an empty
      // cell a value.
      has_value_ = in_value_ = in_inline_ = has_inline_ = false;
    } else if (depth == 5 && in_cell_ && local == "v") {
      // in_value_ is true while <v> is open and has_value_ stays true until the next cell, so an
      // empty <v> still counts as a value.
      has_value_ = in_value_ = true;
    } else if (depth == 5 && in_cell_ && local == "is") {
      in_inline_ = has_inline_ = true;
      inline_.begin(depth);
    } else if (in_inline_) {
      inline_.start(local, depth);
    }
  }

  void end(std::string_view local, std::size_t depth) override {
    if (depth == 2) {
      in_data_ = false;
    } else if (depth == 3 && in_row_) {
      in_row_ = false;
      next_row_ = row_ + 1;
    } else if (depth == 4 && in_cell_) {
      in_cell_ = false;
      // The cell is delivered at its end tag, when its type, value and inline text are all
      // complete.
      cell();
    } else if (depth == 5 && in_cell_) {
      in_value_ = in_inline_ = false;
    } else if (in_inline_) {
      inline_.end(local, depth);
    }
  }

  void text(std::string_view chars) override {
    // Appended because the parser may deliver one value in several pieces.
    if (in_value_) value_.append(chars);
    else if (in_inline_) inline_.text(chars);
  }

  const std::string& why() const { return why_; }

 private:
  // Marks the sheet as damaged and ends the parse of its part. The sheet keeps the reason, so
  // read_sheet_parts can close it and go on with the next one.
  void damaged(std::string_view why) {
    why_ = std::string(why) + ".";
    rows_.damaged(why_);
    stop();
  }

  void cell() {
    if (!go(cell_value())) stop();
  }

  // Parsing goes on while the rows accept cells and are still in the Reading state. Any other
  // state, such as Restart or OverLimit, ends the parse, and read_sheet_parts acts on that state.
  bool go(bool ok) { return ok && rows_.state() == SheetRows::State::Reading; }

  // Chooses by the cell's t attribute how its text is passed on; false ends the parse through
  // cell(). An empty cell returns true, as it is no reason to stop.
  bool cell_value() {
    const std::uint32_t row = cell_row_, col = cell_col_;
    if (type_ == "inlineStr") {
      if (!has_inline_) return true;
      return rows_.text(row, col, inline_.result());
    }
    if (!has_value_) return true;  // no value, or a formula without a cached result
    const std::string_view value = value_;
    if (type_ == "s") {
      const auto index = parse_u64(trim(value));
      if (!index || !rows_.shared_text(row, col, *index)) {
        damaged("a shared string index names no string");
        return false;
      }
      return true;
    }
    if (type_ == "b") return rows_.boolean(row, col, trim(value) == "1" || eq_ignore_ascii_case(trim(value), "true"));
    if (type_ == "e") return rows_.error(row, col, value);
    if (type_ == "str") return unescaped(row, col, value);
    if (type_ == "d") {
      // A date becomes its serial number when it reads as one; otherwise its text is kept as
      // written.
      if (const auto serial = date_serial(trim(value))) return rows_.number(row, col, *serial);
      return rows_.text(row, col, value);
    }
    // Covers a missing type and every type not named above. " 12.5 " is trimmed and becomes the
    // number 12.5, while "n/a" does not parse and is kept as text.
    if (const auto number = parse_f64(trim(value))) return rows_.number(row, col, *number);
    return unescaped(row, col, value);
  }

  bool unescaped(std::uint32_t row, std::uint32_t col, std::string_view value) {
    scratch_.clear();
    append_unescaped(scratch_, value);
    return rows_.text(row, col, scratch_);
  }

  SheetRows& rows_;
  bool in_data_ = false, data_seen_ = false, in_row_ = false, in_cell_ = false;
  bool in_value_ = false, has_value_ = false, in_inline_ = false, has_inline_ = false;
  std::uint64_t row_ = 0, next_row_ = 0, next_col_ = 0;
  std::uint32_t cell_row_ = 0, cell_col_ = 0;
  std::string type_;
  std::string value_;
  std::string scratch_;
  StringItem inline_;
  std::string why_;
};

// Holds what open_office_package has gathered and streams the worksheets when read() is called. It
// owns the string table, as the rows get a pointer to it for the whole read.
class XlsxSource final : public WorkbookSource {
 public:
  XlsxSource(ZipPackage package, std::vector<SheetPart> sheets, SharedStrings shared)
      : package_(std::move(package)), sheets_(std::move(sheets)), shared_(std::move(shared)) {}

  WorkbookFormat format() const override { return WorkbookFormat::Xlsx; }

  WorkbookRead read(SheetVisitor& visitor) override {
    const double count = static_cast<double>(sheets_.size());
    return read_sheet_parts(sheets_, visitor, &shared_, [&](std::size_t index, SheetRows& rows) -> WorkbookRead {
      Worksheet sheet(rows);
      const XmlOutcome outcome = parse_xml_part(package_, sheets_[index].part, sheet, [&](double fraction) {
        // Each sheet gets an equal share of the progress: halfway through the second of four
        // sheets this is (1 + 0.5) / 4 = 0.375. A sheet that is read again goes back to the start
        // of its share.
        visitor.progress((static_cast<double>(index) + fraction) / count);
      });
      // Going over a limit ends the whole workbook, while damage is recorded for this sheet alone.
      // A stopped parse needs no outcome of its own, because the state of the rows already tells
      // why.
      switch (outcome.kind) {
        case XmlOutcome::Kind::OverLimit: return {WorkbookRead::Outcome::OverLimit, outcome.message};
        case XmlOutcome::Kind::Damaged: rows.damaged(outcome.message); break;
        case XmlOutcome::Kind::Done:
        case XmlOutcome::Kind::Stopped: break;
      }
      return {};
    });
  }

 private:
  ZipPackage package_;
  std::vector<SheetPart> sheets_;
  SharedStrings shared_;
};

// Parses a small part of the package through a handler; a message when it cannot.
Result<bool> parse_whole(ZipPackage& package, std::string_view part, XmlHandler& handler) {
  const XmlOutcome outcome = parse_xml_part(package, part, handler);
  // Stopped counts as success, since a handler may end the parse once it has what it needs.
  if (outcome.kind == XmlOutcome::Kind::Damaged || outcome.kind == XmlOutcome::Kind::OverLimit)
    return Error{outcome.message};
  return true;
}

}  // namespace

std::string sheet_name(std::string_view raw) { return is_valid_utf8(raw) ? std::string(raw) : utf8_lossy(raw); }

// Compares just the last segment of the type, so different namespaces in front of it match alike.
// For "a/b/worksheet" and the kind "worksheet", the character at 13 - 9 - 1 = 3 must be the slash;
// "a/myworksheet" fails there. The type must be longer than the kind, or that index would wrap.
bool relationship_is(const Relationship& relationship, std::string_view kind) {
  const std::string_view type = relationship.type;
  return type.size() > kind.size() && type.substr(type.size() - kind.size()) == kind &&
         type[type.size() - kind.size() - 1] == '/';
}

Result<std::vector<Relationship>> read_relationships(ZipPackage& package, std::string_view part) {
  const std::string rels = relationships_part(part);
  // A part without a relationships part simply has none, so this gives an empty list and no error.
  if (!package.has(rels)) return std::vector<Relationship>{};
  Relationships handler(part);
  if (auto parsed = parse_whole(package, rels, handler); !parsed) return Error{parsed.error()};
  return std::move(handler.list);
}

WorkbookRead read_sheet_parts(const std::vector<SheetPart>& sheets, SheetVisitor& visitor,
                              const SharedStrings* shared,
                              const std::function<WorkbookRead(std::size_t, SheetRows&)>& read_cells) {
  // Set once, before the loop over the sheets, and handed to the one SheetRows that serves them
  // all.
  std::uint64_t text_left = limits::WORKBOOK_TEXT_BYTES;
  SheetRows rows(visitor, text_left, shared);
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    // A sheet whose part is empty, having no worksheet relationship, skips the reading but still
    // gets its begin and end, so it is reported without rows.
    rows.begin(sheets[i].name);
    if (!sheets[i].part.empty()) {
      // A sheet is read at most three times: in row order, once more from
      // its true first column, or gathered whole.
      for (int attempt = 0; attempt < 3; ++attempt) {
        if (attempt > 0) rows.restart();
        const WorkbookRead read = read_cells(i, rows);
        if (read.outcome != WorkbookRead::Outcome::Read) return read;
        // finish() may itself ask for a restart, so the state is looked at again after it.
        if (rows.state() == SheetRows::State::Reading) rows.finish();
        if (rows.state() != SheetRows::State::Restart) break;
      }
      if (rows.state() == SheetRows::State::Restart) rows.damaged("its rows cannot be put in order.");
    }
    switch (rows.state()) {
      case SheetRows::State::OverLimit: return {WorkbookRead::Outcome::OverLimit, rows.message()};
      case SheetRows::State::Stopped: return {WorkbookRead::Outcome::Stopped, {}};
      // Damaged sheets come here too: they are closed like the others, and the loop goes on with
      // the next sheet.
      default: rows.end(); break;
    }
  }
  return {};
}

Result<std::unique_ptr<WorkbookSource>> open_office_package(ZipPackage package) {
  // The main document: the package's officeDocument relationship.
  auto package_rels = read_relationships(package, "");
  if (!package_rels) return Error{package_rels.error()};
  std::string workbook_part;
  for (const Relationship& r : *package_rels)
    if (!r.external && relationship_is(r, "officeDocument")) workbook_part = r.target;
  if (workbook_part.empty()) return Error{"the package names no main document."};
  if (!package.has(workbook_part)) return Error{"the workbook part " + workbook_part + " is missing."};

  ContentTypes types(workbook_part);
  if (auto parsed = parse_whole(package, "[Content_Types].xml", types); !parsed) return Error{parsed.error()};
  const std::string content_type = ascii_lowercase(types.type());
  // Must come before the next check: the binary workbook's content type also contains "ms-excel"
  // and would be taken for XML.
  if (content_type.find("sheet.binary") != std::string::npos) return open_xlsb(std::move(package), workbook_part);
  // Two families pass: "spreadsheetml" for plain workbooks and "ms-excel" for those with macros. A
  // word processing document has neither and is refused here.
  if (content_type.find("spreadsheetml") == std::string::npos && content_type.find("ms-excel") == std::string::npos)
    return Error{"the package is not a spreadsheet (its main document is " +
                 (content_type.empty() ? std::string("of no known type") : sheet_name(content_type)) + ")."};

  SheetList list;
  if (auto parsed = parse_whole(package, workbook_part, list); !parsed) return Error{parsed.error()};
  auto rels = read_relationships(package, workbook_part);
  if (!rels) return Error{rels.error()};

  // Stays empty when the workbook has no sharedStrings relationship, which is no error as long as
  // no cell refers to a string.
  SharedStringTable strings;
  for (const Relationship& r : *rels) {
    if (r.external || !relationship_is(r, "sharedStrings")) continue;
    if (auto parsed = parse_whole(package, r.target, strings); !parsed) return Error{parsed.error()};
    break;
  }

  std::vector<SheetPart> sheets;
  for (auto& [name, id] : list.sheets) {
    // Stays empty when the id leads to no internal worksheet, as with a chart sheet;
    // read_sheet_parts then reads no cells for it.
    std::string part;
    for (const Relationship& r : *rels)
      if (r.id == id && !r.external && relationship_is(r, "worksheet")) part = r.target;
    sheets.push_back({std::move(name), std::move(part)});
  }
  // The package is moved last, because every parse above still streams from it.
  return std::unique_ptr<WorkbookSource>(
      std::make_unique<XlsxSource>(std::move(package), std::move(sheets), std::move(strings.strings)));
}

}  // namespace quarvel::tables
