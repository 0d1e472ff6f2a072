// xls: an Excel 97-2003 workbook, BIFF8 records in the Workbook stream of an
// OLE2 compound file. libgsf reads the container; the records are read here,
// formula cells by their cached results. Every size and offset in a record is
// checked against the bytes that are there.
#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-memory.h>
#include <gsf/gsf-utils.h>

#include <mutex>

#include "base/utf8.h"
#include "core/text.h"
#include "tables/byte_reader.h"
#include "tables/readers.h"
#include "tables/cell_text.h"
#include "tables/read_budget.h"

namespace quarvel::tables {

namespace {

enum Biff8 : std::uint16_t {
  FORMULA = 0x0006,
  END_OF_FILE = 0x000A,
  FILEPASS = 0x002F,
  CONTINUE = 0x003C,
  BOUNDSHEET = 0x0085,
  MULRK = 0x00BD,
  SST = 0x00FC,
  LABELSST = 0x00FD,
  RSTRING = 0x00D6,
  NUMBER = 0x0203,
  LABEL = 0x0204,
  BOOLERR = 0x0205,
  STRING = 0x0207,
  RK = 0x027E,
  BOF = 0x0809,
};

constexpr std::uint16_t BIFF8_VERSION = 0x0600;
constexpr std::uint16_t GLOBALS = 0x0005;
constexpr std::uint16_t WORKSHEET = 0x0010;

struct Record {
  std::uint16_t type = 0;
  std::string_view body;
};

// Records of the stream from a position on; false at the end or at a record
// cut short.
class RecordStream {
 public:
  RecordStream(std::string_view stream, std::size_t pos) : stream_(stream), pos_(pos) {}
  bool next(Record& record) {
    if (pos_ > stream_.size() || stream_.size() - pos_ < 4) return false;
    ByteReader in(stream_.substr(pos_));
    std::uint16_t type = 0, size = 0;
    in.u16(type);
    in.u16(size);
    if (!in.bytes(size, record.body)) return false;
    record.type = type;
    pos_ += 4 + std::size_t(size);
    return true;
  }
  // The next record's type without taking it.
  bool peek(std::uint16_t& type) const {
    if (pos_ > stream_.size() || stream_.size() - pos_ < 4) return false;
    ByteReader in(stream_.substr(pos_));
    return in.u16(type);
  }

 private:
  std::string_view stream_;
  std::size_t pos_;
};

// A record body followed by its CONTINUE records. Strings that run across a
// boundary repeat their one-byte options at the start of the next piece.
class ContinuedReader {
 public:
  explicit ContinuedReader(std::vector<std::string_view> pieces) : pieces_(std::move(pieces)) {}

  bool u8(std::uint8_t& v) { return read(&v, 1); }
  bool u16(std::uint16_t& v) {
    unsigned char b[2];
    if (!read(b, 2)) return false;
    v = static_cast<std::uint16_t>(b[0] | (b[1] << 8));
    return true;
  }
  bool u32(std::uint32_t& v) {
    unsigned char b[4];
    if (!read(b, 4)) return false;
    v = std::uint32_t(b[0]) | (std::uint32_t(b[1]) << 8) | (std::uint32_t(b[2]) << 16) | (std::uint32_t(b[3]) << 24);
    return true;
  }
  bool skip(std::uint64_t n) {
    while (n > 0) {
      if (!settle()) return false;
      const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(n, left()));
      offset_ += take;
      n -= take;
    }
    return true;
  }
  bool at_end() {
    settle();
    return piece_ >= pieces_.size();
  }

  // `count` characters, one or two bytes each as `wide` says; a piece
  // boundary inside them brings a new options byte.
  bool characters(std::size_t count, bool wide, std::string& out) {
    std::u16string units;
    units.reserve(count);  // at most 65535: the count is 16 bits
    while (units.size() < count) {
      if (left() == 0) {
        if (piece_ + 1 >= pieces_.size()) return false;
        ++piece_;
        offset_ = 0;
        std::uint8_t options = 0;
        if (!read_here(&options, 1)) return false;
        wide = (options & 1) != 0;
        continue;
      }
      const std::string_view piece = pieces_[piece_].substr(offset_);
      const std::size_t width = wide ? 2 : 1;
      const std::size_t take = std::min(count - units.size(), piece.size() / width);
      if (take == 0) return false;  // half a wide character: damaged
      for (std::size_t k = 0; k < take; ++k) {
        const auto lo = static_cast<unsigned char>(piece[k * width]);
        const auto hi = wide ? static_cast<unsigned char>(piece[k * width + 1]) : 0;
        units.push_back(static_cast<char16_t>(lo | (hi << 8)));
      }
      offset_ += take * width;
    }
    std::string bytes;
    bytes.reserve(units.size() * 2);
    for (char16_t u : units) {
      bytes.push_back(static_cast<char>(u & 0xFF));
      bytes.push_back(static_cast<char>(u >> 8));
    }
    out.clear();
    append_utf16le(out, bytes);
    return true;
  }

 private:
  std::size_t left() const { return piece_ < pieces_.size() ? pieces_[piece_].size() - offset_ : 0; }
  // Moves past exhausted pieces; false at the very end.
  bool settle() {
    while (piece_ < pieces_.size() && offset_ >= pieces_[piece_].size()) {
      ++piece_;
      offset_ = 0;
    }
    return piece_ < pieces_.size();
  }
  bool read(void* out, std::size_t n) {
    auto* bytes = static_cast<unsigned char*>(out);
    for (std::size_t i = 0; i < n; ++i) {
      if (!settle()) return false;
      bytes[i] = static_cast<unsigned char>(pieces_[piece_][offset_++]);
    }
    return true;
  }
  bool read_here(void* out, std::size_t n) {
    if (left() < n) return false;
    std::memcpy(out, pieces_[piece_].data() + offset_, n);
    offset_ += n;
    return true;
  }

  std::vector<std::string_view> pieces_;
  std::size_t piece_ = 0;
  std::size_t offset_ = 0;
};

// XLUnicodeRichExtendedString of the shared string table.
bool rich_string(ContinuedReader& in, std::string& out) {
  std::uint16_t count = 0;
  std::uint8_t options = 0;
  if (!in.u16(count) || !in.u8(options)) return false;
  std::uint16_t runs = 0;
  std::uint32_t extension = 0;
  if ((options & 0x08) && !in.u16(runs)) return false;
  if ((options & 0x04) && !in.u32(extension)) return false;
  if (!in.characters(count, (options & 1) != 0, out)) return false;
  return in.skip(std::uint64_t(runs) * 4) && in.skip(extension);
}

// XLUnicodeString with a 16-bit count (LABEL, STRING) or ShortXLUnicodeString
// with an 8-bit count (sheet names).
bool unicode_string(ByteReader& in, bool short_count, std::string& out) {
  std::size_t count = 0;
  if (short_count) {
    std::uint8_t n = 0;
    if (!in.u8(n)) return false;
    count = n;
  } else {
    std::uint16_t n = 0;
    if (!in.u16(n)) return false;
    count = n;
  }
  std::uint8_t options = 0;
  if (!in.u8(options)) return false;
  const bool wide = (options & 1) != 0;
  std::string_view raw;
  if (!in.bytes(count * (wide ? 2 : 1), raw)) return false;
  out.clear();
  if (wide) {
    append_utf16le(out, raw);
  } else {
    for (char c : raw) append_utf8(out, static_cast<unsigned char>(c));
  }
  return true;
}

struct SheetEntry {
  std::string name;
  std::uint32_t offset = 0;
  bool worksheet = true;
};

class XlsSource final : public WorkbookSource {
 public:
  XlsSource(std::string stream, std::vector<SheetEntry> sheets, SharedStrings shared, std::uint64_t file_size)
      : stream_(std::move(stream)), sheets_(std::move(sheets)), shared_(std::move(shared)), budget_(file_size) {
    for (const SheetEntry& sheet : sheets_) parts_.push_back({sheet.name, sheet.worksheet ? "Workbook" : ""});
  }

  WorkbookFormat format() const override { return WorkbookFormat::Xls; }

  WorkbookRead read(SheetVisitor& visitor) override {
    const double count = static_cast<double>(sheets_.size());
    return read_sheet_parts(parts_, visitor, &shared_, [&](std::size_t index, SheetRows& rows) -> WorkbookRead {
      visitor.progress(static_cast<double>(index) / count);
      over_budget_ = false;
      if (auto why = read_cells(sheets_[index], rows)) rows.damaged(*why + ".");
      if (over_budget_) return {WorkbookRead::Outcome::OverLimit, budget_.message()};
      return {};
    });
  }

 private:
  // The cells of one sheet's substream into the rows; the reason when its
  // records are damaged.
  std::optional<std::string> read_cells(const SheetEntry& sheet, SheetRows& rows) {
    RecordStream records(stream_, sheet.offset);
    Record record;
    if (!records.next(record) || record.type != BOF) return "the sheet does not start where the workbook says";
    ByteReader bof(record.body);
    std::uint16_t version = 0, kind = 0;
    if (!bof.u16(version) || !bof.u16(kind)) return "the sheet's first record is cut short";
    if (kind != WORKSHEET) return std::nullopt;  // a chart or macro sheet: no cells

    const std::string_view cut_short = "a cell record is cut short";
    int depth = 1;  // embedded charts bring BOF ... EOF blocks of their own
    std::optional<std::pair<std::uint16_t, std::uint16_t>> pending_string;
    std::string text;
    while (depth > 0) {
      if (!records.next(record)) return "the sheet is cut short";
      // Many sheets may name the same records: the walk counts against the budget.
      if (!budget_.take(4 + record.body.size())) {
        over_budget_ = true;
        return std::nullopt;
      }
      if (record.type == BOF) {
        ++depth;
        continue;
      }
      if (record.type == END_OF_FILE) {
        --depth;
        continue;
      }
      if (depth != 1) continue;
      ByteReader in(record.body);
      std::uint16_t row = 0, col = 0;
      bool more = true;
      switch (record.type) {
        case NUMBER: {
          double value = 0;
          if (!in.u16(row) || !in.u16(col) || !in.skip(2) || !in.f64(value)) return std::string(cut_short);
          more = rows.number(row, col, value);
          break;
        }
        case RK: {
          std::uint32_t rk = 0;
          if (!in.u16(row) || !in.u16(col) || !in.skip(2) || !in.u32(rk)) return std::string(cut_short);
          more = rows.number(row, col, rk_number(rk));
          break;
        }
        case MULRK: {
          std::uint16_t first = 0, last = 0;
          if (!in.u16(row) || !in.u16(first) || record.body.size() < 6) return std::string(cut_short);
          ByteReader tail(record.body.substr(record.body.size() - 2));
          tail.u16(last);
          const std::size_t cells = (record.body.size() - 6) / 6;
          if (last < first || std::size_t(last - first) + 1 != cells || (record.body.size() - 6) % 6 != 0)
            return "a row of numbers does not match its column span";
          for (std::size_t k = 0; k < cells && more; ++k) {
            std::uint32_t rk = 0;
            if (!in.skip(2) || !in.u32(rk)) return std::string(cut_short);
            more = rows.number(row, static_cast<std::uint32_t>(first + k), rk_number(rk));
          }
          break;
        }
        case LABELSST: {
          std::uint32_t index = 0;
          if (!in.u16(row) || !in.u16(col) || !in.skip(2) || !in.u32(index)) return std::string(cut_short);
          if (!rows.shared_text(row, col, index)) return "a shared string index names no string";
          break;
        }
        case LABEL:
        case RSTRING: {
          if (!in.u16(row) || !in.u16(col) || !in.skip(2) || !unicode_string(in, false, text)) return std::string(cut_short);
          more = rows.text(row, col, text);
          break;
        }
        case BOOLERR: {
          std::uint8_t value = 0, is_error = 0;
          if (!in.u16(row) || !in.u16(col) || !in.skip(2) || !in.u8(value) || !in.u8(is_error)) return std::string(cut_short);
          more = is_error ? rows.error(row, col, biff_error_text(value)) : rows.boolean(row, col, value != 0);
          break;
        }
        case FORMULA: {
          std::string_view result;
          if (!in.u16(row) || !in.u16(col) || !in.skip(2) || !in.bytes(8, result)) return std::string(cut_short);
          const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(result[k]); };
          if (byte(6) == 0xFF && byte(7) == 0xFF) {
            switch (byte(0)) {
              case 0: pending_string = std::pair{row, col}; break;  // the text follows in a STRING record
              case 1: more = rows.boolean(row, col, byte(2) != 0); break;
              case 2: more = rows.error(row, col, biff_error_text(byte(2))); break;
              default: break;  // an empty text
            }
          } else {
            ByteReader value(result);
            double number = 0;
            value.f64(number);
            more = rows.number(row, col, number);
          }
          break;
        }
        case STRING: {
          if (!pending_string) break;
          const auto [row, column] = *pending_string;
          std::vector<std::string_view> pieces{record.body};
          std::uint16_t next = 0;
          while (records.peek(next) && next == CONTINUE && records.next(record)) pieces.push_back(record.body);
          ContinuedReader text_in(std::move(pieces));
          std::uint16_t count = 0;
          std::uint8_t options = 0;
          if (!text_in.u16(count) || !text_in.u8(options) || !text_in.characters(count, (options & 1) != 0, text))
            return std::string(cut_short);
          more = rows.text(row, column, text);
          pending_string.reset();
          break;
        }
        default: break;
      }
      if (!more || rows.state() != SheetRows::State::Reading) return std::nullopt;
    }
    return std::nullopt;
  }

  std::string stream_;
  std::vector<SheetEntry> sheets_;
  std::vector<SheetPart> parts_;
  SharedStrings shared_;
  ReadBudget budget_;
  bool over_budget_ = false;
};

// The shared string table: the SST record and its CONTINUE records.
Result<SharedStrings> read_shared_strings(std::vector<std::string_view> pieces) {
  ContinuedReader in(std::move(pieces));
  std::uint32_t total = 0, unique = 0;
  if (!in.u32(total) || !in.u32(unique)) return Error{"the shared string table is cut short."};
  SharedStrings strings;
  std::string text;
  // The declared count is not trusted for allocation; the strings present are read.
  for (std::uint32_t k = 0; k < unique && !in.at_end(); ++k) {
    if (!rich_string(in, text)) return Error{"the shared string table is damaged."};
    strings.add(text);
  }
  return strings;
}

void drop_container_messages(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

// The workbook stream of the compound file (named Workbook; Book in Excel 5).
Result<std::string> workbook_stream(std::span<const std::uint8_t> bytes) {
  static std::once_flag once;
  std::call_once(once, [] {
    gsf_init();
    g_log_set_handler("libgsf:msole", G_LOG_LEVEL_MASK, drop_container_messages, nullptr);
  });
  GsfInput* memory = gsf_input_memory_new(bytes.data(), static_cast<gsf_off_t>(bytes.size()), FALSE);
  if (memory == nullptr) return Error{"the file is empty."};
  GError* error = nullptr;
  GsfInfile* container = gsf_infile_msole_new(memory, &error);
  g_object_unref(memory);
  if (container == nullptr) {
    std::string message = "the OLE2 compound file is damaged";
    if (error != nullptr) {
      message += " (" + ascii_lowercase(error->message) + ")";
      g_error_free(error);
    }
    return Error{message + "."};
  }
  std::string result_message;
  GsfInput* stream = nullptr;
  bool old_excel = false;
  bool encrypted_package = false;
  const int children = gsf_infile_num_children(container);
  for (int i = 0; i < children && stream == nullptr; ++i) {
    const char* name = gsf_infile_name_by_index(container, i);
    if (name == nullptr) continue;
    if (eq_ignore_ascii_case(name, "Workbook")) stream = gsf_infile_child_by_index(container, i);
    else if (eq_ignore_ascii_case(name, "Book")) old_excel = true;
    else if (eq_ignore_ascii_case(name, "EncryptedPackage")) encrypted_package = true;
  }
  if (stream == nullptr) {
    g_object_unref(container);
    if (encrypted_package) return Error{"the workbook is protected by a password."};
    if (old_excel) return Error{"it is an Excel 5.0/95 workbook, which is not read; save it in a newer format."};
    return Error{"the compound file holds no workbook."};
  }
  const gsf_off_t size = gsf_input_size(stream);
  std::string data;
  if (size < 0 || static_cast<std::uint64_t>(size) > limits::WORKBOOK_PART_BYTES) {
    result_message = "the workbook stream is larger than " + std::to_string(limits::WORKBOOK_PART_BYTES >> 20) +
                     " MB, the limit for one part of a workbook.";
  } else {
    data.resize(static_cast<std::size_t>(size));
    if (size > 0 && gsf_input_read(stream, static_cast<size_t>(size), reinterpret_cast<guint8*>(data.data())) == nullptr)
      result_message = "the workbook stream cannot be read.";
  }
  g_object_unref(stream);
  g_object_unref(container);
  if (!result_message.empty()) return Error{result_message};
  return data;
}

}  // namespace

Result<std::unique_ptr<WorkbookSource>> open_xls(std::span<const std::uint8_t> bytes) {
  auto stream = workbook_stream(bytes);
  if (!stream) return Error{stream.error()};

  RecordStream records(*stream, 0);
  Record record;
  if (!records.next(record) || record.type != BOF) return Error{"the workbook stream does not start with a BIFF record."};
  ByteReader bof(record.body);
  std::uint16_t version = 0, kind = 0;
  if (!bof.u16(version) || !bof.u16(kind) || version != BIFF8_VERSION || kind != GLOBALS)
    return Error{"it is not an Excel 97-2003 (BIFF8) workbook."};

  std::vector<SheetEntry> sheets;
  SharedStrings shared;
  while (records.next(record) && record.type != END_OF_FILE) {
    if (record.type == FILEPASS) return Error{"the workbook is protected by a password."};
    if (record.type == BOUNDSHEET) {
      ByteReader in(record.body);
      SheetEntry entry;
      std::uint8_t state = 0, type = 0;
      if (!in.u32(entry.offset) || !in.u8(state) || !in.u8(type) || !unicode_string(in, true, entry.name))
        return Error{"a sheet entry of the workbook is cut short."};
      entry.worksheet = type == 0;
      sheets.push_back(std::move(entry));
    } else if (record.type == SST) {
      std::vector<std::string_view> pieces{record.body};
      std::uint16_t next = 0;
      while (records.peek(next) && next == CONTINUE && records.next(record)) pieces.push_back(record.body);
      auto strings = read_shared_strings(std::move(pieces));
      if (!strings) return Error{strings.error()};
      shared = std::move(*strings);
    }
  }
  return std::unique_ptr<WorkbookSource>(
      std::make_unique<XlsSource>(std::move(*stream), std::move(sheets), std::move(shared), bytes.size()));
}

}  // namespace quarvel::tables
