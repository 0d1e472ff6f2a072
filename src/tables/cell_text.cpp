/*
 * Writes cell values as tab-separated lines of text and turns raw value forms of spreadsheet files
 * into numbers or UTF-8. sheet_row_text builds a line by passing its cells in order through
 * append_cell_text, which adds to the end of the caller's string. The converters for UTF-16,
 * dates, durations, error codes and RK numbers stand apart from that path, and nothing is kept
 * between calls. Text that does not read as a date or duration gives no value rather than zero.
 */
#include "tables/cell_text.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "base/utf8.h"
#include "core/text.h"

namespace quarvel::tables {

namespace {

std::string_view error_or(std::uint8_t code) {
  switch (code) {
    case 0x00: return "#NULL!";
    case 0x07: return "#DIV/0!";
    case 0x0F: return "#VALUE!";
    case 0x17: return "#REF!";
    case 0x1D: return "#NAME?";
    case 0x24: return "#NUM!";
    case 0x2A: return "#N/A";
    case 0x2B: return "#GETTING_DATA";
    default: return "#ERROR!";
  }
}

// A cell that starts or ends with a double quote would lose it to the
// clean-up of unquoted cells.
bool needs_quotes(std::string_view text) {
  const std::string_view core = trim(text);
  return !core.empty() && (core.front() == '"' || core.back() == '"');
}

void append_clean(std::string& out, std::string_view text) {
  // Cleaning starts at the old end of out, because the tabs before it already separate columns and
  // must stay.
  const std::size_t start = out.size();
  out.append(text);
  for (std::size_t i = start; i < out.size(); ++i)
    if (out[i] == '\t' || out[i] == '\n' || out[i] == '\r') out[i] = ' ';
}

}  // namespace

void append_cell_text(std::string& out, CellValue::Type type, double number, std::string_view text) {
  switch (type) {
    case CellValue::Type::Empty: return;
    case CellValue::Type::Number: {
      if (!std::isfinite(number)) {
        out.append(fmt_plain(number));
        return;
      }
      // Fixed notation without a precision gives the fewest digits that read back as the same
      // double, and no exponent. The longest results, for numbers near 1e-308 and below, take
      // under 330 characters, so the buffer holds every finite double.
      char buffer[400];
      const auto result = std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::fixed);
      out.append(buffer, result.ptr);
      return;
    }
    case CellValue::Type::Bool: out.append(number != 0.0 ? "TRUE" : "FALSE"); return;
    case CellValue::Type::Error:
    case CellValue::Type::Text:
      if (!needs_quotes(text)) {
        append_clean(out, text);
        return;
      }
      out.push_back('"');
      // Quotes inside are doubled, so the text 5" comes out as "5""". Tabs and line breaks turn
      // into blanks even between quotes, which keeps a cell within its column and line.
      for (char c : text) {
        if (c == '"') out.push_back('"');
        out.push_back(c == '\t' || c == '\n' || c == '\r' ? ' ' : c);
      }
      out.push_back('"');
      return;
  }
}

void append_utf16le(std::string& out, std::string_view bytes) {
  const std::size_t units = bytes.size() / 2;
  auto unit = [&](std::size_t k) {
    return static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * k]) |
                                 (static_cast<unsigned char>(bytes[2 * k + 1]) << 8));
  };
  for (std::size_t k = 0; k < units; ++k) {
    const char16_t u = unit(k);
    // A high surrogate is joined only with a low one right after it: D83D DE00 gives 0x10000 +
    // (0x3D << 10) + 0x200 = U+1F600. Otherwise the next unit is still read on its own.
    if (u >= 0xD800 && u <= 0xDBFF && k + 1 < units) {
      const char16_t low = unit(k + 1);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        append_utf8(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(low) - 0xDC00));
        ++k;
        continue;
      }
    }
    append_utf8(out, u);
  }
}

namespace {

// Days from 1899-12-30 to a civil date (proleptic Gregorian).
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, so that the leap day comes last; January and February belong to
  // the year before.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;  // days since 1970-01-01
}

bool read_digits(std::string_view s, std::size_t& i, std::size_t count, unsigned& value) {
  if (i + count > s.size()) return false;
  value = 0;
  for (std::size_t k = 0; k < count; ++k) {
    const char c = s[i + k];
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  i += count;
  return true;
}

}  // namespace

std::optional<double> date_serial(std::string_view iso) {
  std::size_t i = 0;
  unsigned year = 0, month = 0, day = 0;
  if (!read_digits(iso, i, 4, year) || i >= iso.size() || iso[i++] != '-' || !read_digits(iso, i, 2, month) ||
      i >= iso.size() || iso[i++] != '-' || !read_digits(iso, i, 2, day))
    return std::nullopt;
  if (month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
  // Both counts start at 1970, so their difference makes 1899-12-30 day 0 and 1900-01-01 day 2.
  double serial = static_cast<double>(days_from_civil(year, month, day) - days_from_civil(1899, 12, 30));
  if (i == iso.size()) return serial;
  unsigned hour = 0, minute = 0, second = 0;
  if (iso[i++] != 'T' || !read_digits(iso, i, 2, hour) || i >= iso.size() || iso[i++] != ':' ||
      !read_digits(iso, i, 2, minute))
    return std::nullopt;
  double seconds = 0.0;
  if (i < iso.size() && iso[i] == ':') {
    ++i;
    if (!read_digits(iso, i, 2, second)) return std::nullopt;
    seconds = second;
    if (i < iso.size() && iso[i] == '.') {
      const std::size_t start = i;
      ++i;
      while (i < iso.size() && iso[i] >= '0' && iso[i] <= '9') ++i;
      // The piece starts at the point, so ".25" is read as "0.25".
      seconds += parse_f64(std::string("0") + std::string(iso.substr(start, i - start))).value_or(0.0);
    }
  }
  // A closing Z is accepted without shifting the time; any other zone makes the read fail.
  if (i != iso.size() && iso.substr(i) != "Z") return std::nullopt;
  return serial + (hour * 3600.0 + minute * 60.0 + seconds) / 86400.0;
}

std::optional<double> duration_days(std::string_view iso) {
  bool negative = false;
  std::size_t i = 0;
  if (i < iso.size() && iso[i] == '-') {
    negative = true;
    ++i;
  }
  if (i >= iso.size() || iso[i++] != 'P') return std::nullopt;
  double days = 0.0;
  bool in_time = false;
  bool any = false;
  while (i < iso.size()) {
    if (iso[i] == 'T') {
      in_time = true;
      ++i;
      continue;
    }
    const std::size_t start = i;
    while (i < iso.size() && ((iso[i] >= '0' && iso[i] <= '9') || iso[i] == '.')) ++i;
    if (i == start || i >= iso.size()) return std::nullopt;
    const auto value = parse_f64(iso.substr(start, i - start));
    if (!value) return std::nullopt;
    // The unit's meaning depends on T: M counts only after it, as minutes, so a duration in months
    // is refused. PT12H30M is 0.5 + 30 / 1440 days, and PT36H gives 1.5, since hours may pass 24.
    const char unit = iso[i++];
    if (!in_time && unit == 'D') days += *value;
    else if (in_time && unit == 'H') days += *value / 24.0;
    else if (in_time && unit == 'M') days += *value / 1440.0;
    else if (in_time && unit == 'S') days += *value / 86400.0;
    else return std::nullopt;
    any = true;
  }
  if (!any) return std::nullopt;
  return negative ? -days : days;
}

std::string_view biff_error_text(std::uint8_t code) { return error_or(code); }

double rk_number(std::uint32_t rk) {
  double value;
  // Bit 1 marks a signed 30-bit integer, and bit 0 a division by 100: 0xC0E7 holds 12345 with both
  // set and gives 123.45. Without bit 1 the upper 30 bits are the top of a double whose other bits
  // are zero, so 0x3FF00000 gives 1.0.
  if (rk & 2u) {
    value = static_cast<double>(static_cast<std::int32_t>(rk) >> 2);
  } else {
    const std::uint64_t bits = static_cast<std::uint64_t>(rk & 0xFFFFFFFCu) << 32;
    std::memcpy(&value, &bits, sizeof value);
  }
  if (rk & 1u) value /= 100.0;
  return value;
}

}  // namespace quarvel::tables

namespace quarvel {

std::string sheet_row_text(std::span<const CellValue> cells) {
  std::string line;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    // The tab is written for empty cells too, so 1, empty, TRUE gives two tabs in a row and later
    // cells keep their column.
    if (i > 0) line.push_back('\t');
    tables::append_cell_text(line, cells[i].type, cells[i].number, cells[i].text);
  }
  line.push_back('\n');
  return line;
}

}  // namespace quarvel
