// ods: an OpenDocument spreadsheet, all sheets in content.xml, read as one
// stream. Repeated rows and cells stay one entry each (see sheet_rows.h);
// rows may stand inside header-row, row-group and rows wrappers, nested.
#include <algorithm>

#include "core/text.h"
#include "tables/cell_text.h"
#include "tables/readers.h"
#include "tables/xml_stream.h"

namespace quarvel::tables {

namespace {

// A repeat count; absent or unreadable counts once, and 0 too. Counts are
// capped far above any sheet's size, so sums of them cannot overflow.
std::uint64_t repeat_of(std::span<const XmlAttribute> attributes, std::string_view name) {
  if (!has_attribute(attributes, name)) return 1;
  const auto n = parse_u64(trim(attribute(attributes, name)));
  return n && *n > 0 ? std::min<std::uint64_t>(*n, 1ull << 32) : 1;
}

// What an open element was taken for. Only the kinds that steer the reading have a name; spans and
// links inside a paragraph stay Other.
enum class Node : std::uint8_t { Other, Table, RowWrapper, Row, Cell, Paragraph, Skipped };

// content.xml through the sheets' rows. Sheets before `resume` are passed
// by; with `again`, sheet `resume` is read again in the mode its rows asked for.
class Content final : public XmlHandler {
 public:
  Content(SheetRows& rows, std::size_t resume, bool again) : rows_(rows), resume_(resume), again_(again) {}

  void start(std::string_view local, std::span<const XmlAttribute> a, std::size_t depth) override {
    // nodes_ holds one entry per open element, indexed by depth. The root is at depth 1, so entry
    // 0 is there to give it a parent.
    nodes_.resize(depth + 1, Node::Other);
    nodes_[depth] = Node::Other;
    const Node parent = nodes_[depth - 1];
    if (depth == 2) {
      in_body_ = local == "body";
    } else if (depth == 3) {
      in_spreadsheet_ = in_body_ && local == "spreadsheet";
      spreadsheet_seen_ = spreadsheet_seen_ || in_spreadsheet_;
    } else if (depth == 4 && in_spreadsheet_ && local == "table") {
      begin_table(a);
      nodes_[depth] = Node::Table;
    } else if (parent == Node::Table || parent == Node::RowWrapper) {
      if (local == "table-row") {
        nodes_[depth] = Node::Row;
        // row_ stays at the first row of the repeated block while its cells are read, and moves
        // past the block only when the row ends.
        rows_repeat_ = repeat_of(a, "number-rows-repeated");
        col_ = 0;
      } else if (local == "table-header-rows" || local == "table-row-group" || local == "table-rows") {
        nodes_[depth] = Node::RowWrapper;
      }
    } else if (parent == Node::Row && (local == "table-cell" || local == "covered-table-cell")) {
      nodes_[depth] = Node::Cell;
      begin_cell(a);
    } else if (parent == Node::Cell && (local == "p" || local == "h")) {
      nodes_[depth] = Node::Paragraph;
      // Paragraphs of one cell are joined by a line break, with none before the first.
      if (paragraphs_++ > 0) text_.push_back('\n');
      has_paragraph_ = true;
    } else if (parent == Node::Paragraph || parent == Node::Other) {
      // Catches blanks, tabs and notes at any depth inside a paragraph, such as within a span. A
      // note standing directly in the cell needs no mark: its own paragraphs have an Other parent,
      // so they never become Paragraph and their text is left out.
      if (in_paragraph(depth)) paragraph_element(local, a, depth);
    }
  }

  void end(std::string_view, std::size_t depth) override {
    switch (nodes_[depth]) {
      case Node::Table: end_table(); break;
      case Node::Row:
        row_ += rows_repeat_;
        break;
      case Node::Cell: end_cell(); break;
      default: break;
    }
    nodes_.resize(depth);
  }

  void text(std::string_view chars) override {
    if (reading_cell_ && in_paragraph(nodes_.size() - 1) && nodes_.back() != Node::Skipped) {
      // The room is checked before the copy, so an oversized run is refused without being stored.
      // Text may arrive in several pieces and is therefore appended.
      if (text_.size() + chars.size() > rows_.text_room()) return over_limit();
      text_.append(chars);
    }
  }

  bool spreadsheet_seen() const { return spreadsheet_seen_; }
  std::size_t tables() const { return table_; }
  // Where the reading stopped: the sheet to read again, or a limit, or the visitor.
  bool restart = false;
  bool stopped = false;
  std::string over_limit_message;

 private:
  // Inside a paragraph of the current cell, and not inside a note on it.
  bool in_paragraph(std::size_t depth) const {
    if (!reading_cell_) return false;
    bool paragraph = false;
    // The walk covers all elements between the cell and this depth, because a Skipped one anywhere
    // above rules the text out even when a paragraph was found.
    for (std::size_t d = cell_depth_ + 1; d <= depth && d < nodes_.size(); ++d) {
      if (nodes_[d] == Node::Skipped) return false;
      if (nodes_[d] == Node::Paragraph) paragraph = true;
    }
    return paragraph;
  }

  void paragraph_element(std::string_view local, std::span<const XmlAttribute> a, std::size_t depth) {
    if (local == "s") {
      // One element stands for a whole run of blanks: a count of 3 gives three, no count gives
      // one. The count can reach 2^32, so the room must be checked before the append.
      const std::uint64_t count = repeat_of(a, "c");
      if (text_.size() + count > rows_.text_room()) return over_limit();
      text_.append(count, ' ');
    } else if (local == "tab") {
      text_.push_back('\t');
    } else if (local == "line-break") {
      text_.push_back('\n');
    } else if (local == "annotation" || local == "note") {
      nodes_[depth] = Node::Skipped;  // a comment on the cell, not its value
    }
  }

  void begin_table(std::span<const XmlAttribute> a) {
    // Skipped sheets are counted as well, so an index means the same sheet in every pass over
    // content.xml.
    const std::size_t index = table_++;
    row_ = 0;
    skipping_ = index < resume_;
    if (skipping_) return;
    // The sheet being read again was already begun in an earlier pass, so it is restarted instead
    // of begun a second time; the sheets after it begin as usual.
    if (index == resume_ && again_) {
      rows_.restart();
    } else {
      rows_.begin(sheet_name(attribute(a, "name")));
    }
  }

  void end_table() {
    if (skipping_) return;
    skipping_ = true;
    // finish() may itself ask for another reading or hit a limit, so the state is looked at once
    // more before end(). A sheet that must be read again is not ended here, while a damaged one
    // skips finish() but is still ended.
    if (rows_.state() == SheetRows::State::Reading) rows_.finish();
    if (!stop_if_needed()) rows_.end();
  }

  // Stops the parse when the sheet's reading cannot go on here: read it
  // again, a limit, or the visitor's stop. A damaged sheet is read to its end.
  bool stop_if_needed() {
    switch (rows_.state()) {
      case SheetRows::State::Restart:
        restart = true;
        stop();
        return true;
      case SheetRows::State::OverLimit:
        over_limit_message = rows_.message();
        stop();
        return true;
      case SheetRows::State::Stopped:
        stopped = true;
        stop();
        return true;
      default: return false;
    }
  }

  void begin_cell(std::span<const XmlAttribute> a) {
    reading_cell_ = !skipping_ && rows_.state() == SheetRows::State::Reading;
    cell_depth_ = nodes_.size() - 1;
    // Set even for a cell that is not read, since end_cell moves col_ on by it in either case.
    cols_ = repeat_of(a, "number-columns-repeated");
    text_.clear();
    paragraphs_ = 0;
    has_paragraph_ = false;
    if (!reading_cell_) return;
    type_.clear();
    error_ = false;
    // Two attributes can share this local name. With "string" and "error" on one cell, type_
    // becomes "string" and error_ is set; otherwise the first one counts.
    for (const XmlAttribute& attribute : a) {
      if (attribute.local != "value-type") continue;
      // LibreOffice marks an error as a string with calcext:value-type="error".
      if (attribute.value == "error") error_ = true;
      else if (type_.empty()) type_ = attribute.value;
    }
    // The values are kept until end_cell, because the cell's text is known only then.
    value_ = attribute(a, "value");
    date_ = attribute(a, "date-value");
    time_ = attribute(a, "time-value");
    boolean_ = attribute(a, "boolean-value");
    has_string_ = has_attribute(a, "string-value");
    string_ = attribute(a, "string-value");
  }

  void end_cell() {
    const std::uint64_t col = col_;
    // Moves on before the early return, so a cell after one repeated three times from column 0
    // stands in column 3 whether or not that one was read.
    col_ += cols_;
    if (!reading_cell_) return;
    reading_cell_ = false;
    add_cell(col);
    stop_if_needed();
  }

  void add_cell(std::uint64_t col) {
    // This comes before the size check, so that empty filler cells repeated out to the sheet's
    // edge or beyond do not count as content outside it.
    if (type_.empty() && text_.empty() && !error_) return;  // an empty cell
    // The whole repeated block must fit: row 5 repeated three times ends at 8, which may equal the
    // limit but not pass it. The narrowing to 32 bits below relies on this check.
    if (row_ + rows_repeat_ > limits::SHEET_ROWS || col + cols_ > limits::SHEET_COLUMNS) {
      rows_.outside();
      return;
    }
    const auto r = static_cast<std::uint32_t>(row_);
    const auto c = static_cast<std::uint32_t>(col);
    const auto nr = static_cast<std::uint32_t>(rows_repeat_);
    const auto nc = static_cast<std::uint32_t>(cols_);
    std::optional<double> number;
    if (error_) {
      rows_.error(r, c, text_, nr, nc);
      return;
    }
    if (type_ == "float" || type_ == "percentage" || type_ == "currency") {
      number = parse_f64(trim(value_));
    } else if (type_ == "date") {
      number = date_serial(trim(date_));
    } else if (type_ == "time") {
      number = duration_days(trim(time_));
    }
    // A number, date or time whose value did not read leaves number empty and falls through to the
    // shown text, so the cell is not lost. A string-value attribute, even an empty one, goes
    // before the paragraphs.
    if (number) {
      rows_.number(r, c, *number, nr, nc);
    } else if (type_ == "boolean") {
      const std::string_view value = trim(boolean_);
      rows_.boolean(r, c, value == "true" || value == "1", nr, nc);
    } else if (type_ == "string" && has_string_) {
      rows_.text(r, c, string_, nr, nc);
    } else {
      rows_.text(r, c, text_, nr, nc);
    }
  }

  void over_limit() {
    rows_.over_text_limit();
    // Keeps end_cell from adding the text gathered so far as if it were the whole cell.
    reading_cell_ = false;
    stop_if_needed();
  }

  SheetRows& rows_;
  std::size_t resume_;
  bool again_;
  std::vector<Node> nodes_{Node::Other};
  bool in_body_ = false, in_spreadsheet_ = false, spreadsheet_seen_ = false;
  std::size_t table_ = 0;
  bool skipping_ = false;
  // Zero-based place of the current row and cell, with their repeat counts. They are 64 bits wide
  // because a single count may be 2^32.
  std::uint64_t row_ = 0, rows_repeat_ = 1, col_ = 0, cols_ = 1;
  bool reading_cell_ = false;
  std::size_t cell_depth_ = 0;
  std::size_t paragraphs_ = 0;
  bool has_paragraph_ = false;
  std::string text_;
  std::string type_, value_, date_, time_, boolean_, string_;
  bool has_string_ = false, error_ = false;
};

class OdsSource final : public WorkbookSource {
 public:
  explicit OdsSource(ZipPackage package) : package_(std::move(package)) {}

  WorkbookFormat format() const override { return WorkbookFormat::Ods; }

  // Each pass parses content.xml from its start with a new Content, while rows lives through all
  // of them. When a sheet asks to be read again, the next pass skips the sheets before it, which
  // were already handed on, and goes on from there to the end.
  WorkbookRead read(SheetVisitor& visitor) override {
    std::uint64_t text_left = limits::WORKBOOK_TEXT_BYTES;
    SheetRows rows(visitor, text_left);
    std::size_t resume = 0;
    bool again = false;
    while (true) {
      Content content(rows, resume, again);
      const XmlOutcome outcome =
          parse_xml_part(package_, "content.xml", content, [&](double fraction) { visitor.progress(fraction); });
      if (outcome.kind == XmlOutcome::Kind::OverLimit) return {WorkbookRead::Outcome::OverLimit, outcome.message};
      if (outcome.kind == XmlOutcome::Kind::Damaged) return {WorkbookRead::Outcome::Damaged, outcome.message};
      if (!content.over_limit_message.empty())
        return {WorkbookRead::Outcome::OverLimit, content.over_limit_message};
      if (rows.state() == SheetRows::State::OverLimit) return {WorkbookRead::Outcome::OverLimit, rows.message()};
      if (content.stopped) return {WorkbookRead::Outcome::Stopped, {}};
      if (content.restart) {
        // The table opened last is the one that stopped the parse. Its first request sets
        // attempts_ to 1, the second reading's makes it 2 and the third's makes it 3, where the
        // sheet is given up.
        const std::size_t sheet = content.tables() - 1;
        // A sheet is read at most three times (see read_sheet_parts).
        attempts_ = sheet == resume && again ? attempts_ + 1 : 1;
        resume = sheet;
        again = true;
        if (attempts_ >= 3) {
          rows.damaged("its rows cannot be put in order.");
          rows.end();
          // The next pass starts behind the sheet given up, and with again off the following sheet
          // is begun normally.
          resume = sheet + 1;
          again = false;
        }
        continue;
      }
      if (!content.spreadsheet_seen()) return {WorkbookRead::Outcome::Damaged, "content.xml holds no spreadsheet."};
      return {};
    }
  }

 private:
  ZipPackage package_;
  int attempts_ = 0;
};

}  // namespace

Result<std::unique_ptr<WorkbookSource>> open_ods(ZipPackage package) {
  if (package.has("mimetype")) {
    auto mimetype = package.read("mimetype");
    if (!mimetype) return Error{mimetype.error()};
    const std::string type = sheet_name(trim(*mimetype));
    // Searching for the name inside the type, rather than comparing the whole, also lets
    // spreadsheet templates through. A package without a mimetype part is judged by content.xml
    // alone.
    if (type.find("opendocument.spreadsheet") == std::string::npos)
      return Error{"it is an OpenDocument file but not a spreadsheet (" + sheet_name(std::string_view(type).substr(0, 80)) + ")."};
  }
  if (!package.has("content.xml")) return Error{"the part content.xml is missing."};
  return std::unique_ptr<WorkbookSource>(std::make_unique<OdsSource>(std::move(package)));
}

}  // namespace quarvel::tables
