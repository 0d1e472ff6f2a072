/*
 * Reads JSON text as a stream of typed values, without building a tree. Callers follow the
 * document's order: begin_object, then next_key, expect_colon and one value read or skip_value,
 * until next_key reports no more; arrays go through begin_array and next_element, and expect_end
 * confirms that only blanks follow. The methods share pos_, which only moves forward, depth_ and
 * first_ for the open containers, and key_ for the last key or variant name. The first failure
 * sets failed_ and fixes the message in error_; later reads then return false at once, so a caller
 * can stop at any false without losing the cause.
 */
#include "json/reader.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>

#include "base/utf8.h"
#include "json/writer.h"

namespace quarvel {

namespace {

// These texts carry no position; fail_at appends it. Which EOF text applies depends on what was
// due when the input ended: "[1" gives the list text, "{"a":1" the object text, and "[1," the
// value text, because the comma promises another element.
constexpr std::string_view EOF_VALUE = "EOF while parsing a value";
constexpr std::string_view EOF_LIST = "EOF while parsing a list";
constexpr std::string_view EOF_OBJECT = "EOF while parsing an object";
constexpr std::string_view EOF_STRING = "EOF while parsing a string";
constexpr std::string_view EXPECTED_VALUE = "expected value";
constexpr std::string_view INVALID_NUMBER = "invalid number";
constexpr std::string_view TRAILING_COMMA = "trailing comma";
constexpr std::string_view TRAILING_CHARACTERS = "trailing characters";
constexpr std::string_view KEY_MUST_BE_STRING = "key must be a string";
constexpr std::string_view EXPECTED_COLON = "expected `:`";
constexpr std::string_view CONTROL_CHARACTER = "control character (\\u0000-\\u001F) found while parsing a string";

bool is_blank(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

// Gives 0 to 15 for a hex digit of either case and -1 for anything else, so callers must test the
// sign before using the result.
int hex_value(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool valid_utf8(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const auto* end = p + s.size();
  while (p < end) {
    const unsigned char c = *p;
    if (c < 0x80) {
      ++p;
      continue;
    }
    int extra = 0;
    // Only the second byte has a range that depends on the first: E0 and F0 raise the lower bound
    // to shut out overlong forms, ED lowers the upper one to shut out surrogates, and F4 lowers it
    // to stop at U+10FFFF. Later bytes are plain 80 to BF.
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      extra = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      extra = 2;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      extra = 3;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      return false;
    }
    // The sequence needs extra + 1 bytes. With E2 82 at the end, two bytes remain and extra is 2,
    // so it is refused before p[2] would be read past the end.
    if (end - p <= extra) return false;
    if (p[1] < lo || p[1] > hi) return false;
    for (int k = 2; k <= extra; ++k)
      if (p[k] < 0x80 || p[k] > 0xBF) return false;
    p += extra + 1;
  }
  return true;
}

// A string as messages quote it: in double quotes, with quotes, backslashes
// and control characters escaped.
std::string quote_for_message(std::string_view s) {
  std::string out = "\"";
  for (char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case 0: out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          static constexpr char HEX[] = "0123456789abcdef";
          out += "\\u{";
          if (c >= 0x10) out.push_back(HEX[c >> 4]);
          out.push_back(HEX[c & 0xF]);
          out += "}";
        } else {
          out.push_back(ch);
        }
    }
  }
  out += "\"";
  return out;
}

// Puts the value in backquotes after the kind of number, as in "integer `-3`". The kind is that of
// the parsed result, so a whole number too large for 64 bits is described as floating point.
std::string describe_number(const JsonNumber& n) {
  switch (n.kind) {
    case JsonNumber::Kind::Unsigned: return "integer `" + std::to_string(n.u) + "`";
    case JsonNumber::Kind::Negative: return "integer `" + std::to_string(n.i) + "`";
    case JsonNumber::Kind::Float: break;
  }
  return "floating point `" + format_f64(n.f) + "`";
}

// Correctly rounded text to double; overflow gives infinity, underflow zero.
double text_to_double(std::string_view text) {
  double value = 0.0;
  const auto res = std::from_chars(text.data(), text.data() + text.size(), value);
  if (res.ec == std::errc::result_out_of_range) {
    // from_chars reports overflow and underflow alike; strtod in the C locale
    // gives the rounded result (infinity, zero or a subnormal).
    static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", locale_t{});
    // strtod_l needs a terminated string, which a view into the input does not give. The fixed
    // locale matters because strtod otherwise takes its decimal separator from the process locale.
    const std::string tmp(text);
    value = strtod_l(tmp.c_str(), nullptr, c_locale);
  }
  return value;
}

}  // namespace

// Integers above 2^53 are rounded to the nearest double: 9007199254740993 comes back as
// 9007199254740992. Callers that need the exact integer must read u or i according to kind.
double JsonNumber::as_double() const {
  switch (kind) {
    case Kind::Unsigned: return static_cast<double>(u);
    case Kind::Negative: return static_cast<double>(i);
    case Kind::Float: break;
  }
  return f;
}

// Builds the text only, such as "invalid length 2, expected " and the caller's words; the position
// is added when the text goes through fail_at.
std::string invalid_length_message(std::size_t present, std::string_view expected) {
  std::string m = "invalid length ";
  m += std::to_string(present);
  m += ", expected ";
  m += expected;
  return m;
}

JsonReader JsonReader::over_text(std::string_view text) { return JsonReader(text, false); }
JsonReader JsonReader::over_bytes(std::string_view bytes) { return JsonReader(bytes, true); }
JsonReader JsonReader::over_bytes(std::span<const std::uint8_t> bytes) {
  return JsonReader(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), true);
}

// Records the first failure and returns false, so callers can write "return fail_at(...)".
// `consumed` counts the bytes up to and including the one to blame, which makes the column
// one-based: the bracket in "[1,]" is reported at column 4. Lines are counted only here, so
// successful reading pays nothing for positions.
bool JsonReader::fail_at(std::string_view message, std::size_t consumed) {
  // An earlier message is kept, since it names the original cause and later ones would only be
  // consequences.
  if (failed_) return false;
  failed_ = true;
  // fail_peek passes one byte too many at the end of the input. Clamping puts the error on the
  // last byte, or at column 0 for empty input.
  if (consumed > in_.size()) consumed = in_.size();
  std::size_t line = 1, line_start = 0;
  for (std::size_t i = 0; i < consumed; ++i) {
    if (in_[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  error_.assign(message);
  error_ += " at line ";
  error_ += std::to_string(line);
  error_ += " column ";
  error_ += std::to_string(consumed - line_start);
  return false;
}

// fail_here blames the byte just consumed, and fail_peek the one that was looked at but not
// consumed. Mixing them up shifts the reported column by one.
bool JsonReader::fail_here(std::string_view message) { return fail_at(message, pos_); }
bool JsonReader::fail_peek(std::string_view message) { return fail_at(message, pos_ + 1); }

// Skips blanks for good but leaves the byte it returns unconsumed. The end is -1 rather than 0, so
// a zero byte in the input is not mistaken for it.
int JsonReader::peek_nonblank() {
  while (pos_ < in_.size() && is_blank(byte_at(pos_))) ++pos_;
  return pos_ < in_.size() ? byte_at(pos_) : -1;
}

// To be called after the top-level value. Without it, input such as "1 2" would pass as the number
// 1.
bool JsonReader::expect_end() {
  if (failed_) return false;
  if (peek_nonblank() >= 0) return fail_peek(TRAILING_CHARACTERS);
  return true;
}

// Expects pos_ on the opening bracket and consumes it. The limit is tested before depth_ grows, so
// depth_ never passes MAX_DEPTH here, and the failure points at the bracket that is one level too
// deep. Each success needs one leave() when the container closes.
bool JsonReader::enter() {
  if (depth_ + 1 > MAX_DEPTH) return fail_peek("recursion limit exceeded");
  ++depth_;
  first_[depth_] = true;
  ++pos_;
  return true;
}

// Matches the rest of null, true or false after the caller has consumed the first letter. What
// follows the word is not looked at: in "nullx" the x is left for the next call to refuse.
bool JsonReader::parse_ident(std::string_view rest) {
  for (char expected : rest) {
    if (at_end()) return fail_here(EOF_VALUE);
    const char c = in_[pos_++];
    if (c != expected) return fail_here("expected ident");
  }
  return true;
}

// The caller must have seen a minus or a digit at pos_, as the first byte is read without an end
// check. The syntax is walked once while the integer value is gathered; the text goes through
// text_to_double only when no integer kind can hold it.
bool JsonReader::parse_number(JsonNumber& out) {
  const std::size_t start = pos_;
  bool negative = false;
  if (in_[pos_] == '-') {
    negative = true;
    ++pos_;
  }
  if (at_end()) return fail_here(EOF_VALUE);
  const unsigned char first = byte_at(pos_++);
  std::uint64_t magnitude = 0;
  bool overflow = false;
  if (first == '0') {
    // A leading zero must stand alone: "01" fails at column 2, while "0.1" and "0e1" continue
    // below.
    if (!at_end() && is_digit(byte_at(pos_))) return fail_peek(INVALID_NUMBER);
  } else if (first >= '1' && first <= '9') {
    magnitude = first - '0';
    while (!at_end() && is_digit(byte_at(pos_))) {
      const unsigned digit = byte_at(pos_) - '0';
      if (!overflow) {
        // Tests before multiplying, so the sum cannot wrap. With 1844674407370955161 gathered, a 5
        // still fits, as (max - 5) / 10 is that same number; a 6 gives a limit one smaller and
        // sets overflow. The remaining digits are then only consumed.
        if (magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / 10)
          overflow = true;
        else
          magnitude = magnitude * 10 + digit;
      }
      ++pos_;
    }
  } else {
    return fail_here(INVALID_NUMBER);
  }
  bool is_float = false;
  if (!at_end() && in_[pos_] == '.') {
    is_float = true;
    ++pos_;
    if (at_end()) return fail_peek(EOF_VALUE);
    if (!is_digit(byte_at(pos_))) return fail_peek(INVALID_NUMBER);
    while (!at_end() && is_digit(byte_at(pos_))) ++pos_;
  }
  if (!at_end() && (in_[pos_] == 'e' || in_[pos_] == 'E')) {
    is_float = true;
    ++pos_;
    if (!at_end() && (in_[pos_] == '+' || in_[pos_] == '-')) ++pos_;
    if (at_end()) return fail_here(EOF_VALUE);
    if (!is_digit(byte_at(pos_++))) return fail_here(INVALID_NUMBER);
    while (!at_end() && is_digit(byte_at(pos_))) ++pos_;
  }
  if (!is_float && !overflow) {
    if (!negative) {
      out.kind = JsonNumber::Kind::Unsigned;
      out.u = magnitude;
      return true;
    }
    // Minus zero is left to the float branch, because an integer cannot keep its sign. Magnitudes
    // above 2^63 go there too and are rounded to a double.
    if (magnitude != 0 && magnitude <= (std::uint64_t{1} << 63)) {
      out.kind = JsonNumber::Kind::Negative;
      // 2^63 has no positive int64 counterpart to negate, so the smallest value is given directly.
      out.i = magnitude == (std::uint64_t{1} << 63) ? std::numeric_limits<std::int64_t>::min()
                                                     : -static_cast<std::int64_t>(magnitude);
      return true;
    }
  }
  out.kind = JsonNumber::Kind::Float;
  out.f = text_to_double(in_.substr(start, pos_ - start));
  // Overflow such as 1e400 arrives as infinity and is refused. Underflow such as 1e-400 gives zero
  // and is accepted.
  if (!std::isfinite(out.f)) return fail_here("number out of range");
  return true;
}

bool JsonReader::decode_hex4(std::uint32_t& out) {
  if (in_.size() - pos_ < 4) {
    // Moving to the end makes the error point at the end of the input, not at the start of the
    // cut-off escape.
    pos_ = in_.size();
    return fail_here(EOF_STRING);
  }
  std::uint32_t v = 0;
  // All four bytes are consumed before a bad digit is reported, so the column is that of the
  // fourth byte, whichever one was wrong.
  bool ok = true;
  for (int k = 0; k < 4; ++k) {
    const int h = hex_value(byte_at(pos_ + k));
    if (h < 0) ok = false;
    v = v * 16 + static_cast<std::uint32_t>(h < 0 ? 0 : h);
  }
  pos_ += 4;
  if (!ok) return fail_here("invalid escape");
  out = v;
  return true;
}

// Starts just after the backslash and appends the decoded character to `out`. Code points outside
// the surrogate range are written directly; a leading surrogate needs a second escape to complete
// it.
bool JsonReader::parse_escape(std::string& out) {
  if (at_end()) return fail_here(EOF_STRING);
  const char c = in_[pos_++];
  switch (c) {
    case '"': out.push_back('"'); return true;
    case '\\': out.push_back('\\'); return true;
    case '/': out.push_back('/'); return true;
    case 'b': out.push_back('\b'); return true;
    case 'f': out.push_back('\f'); return true;
    case 'n': out.push_back('\n'); return true;
    case 'r': out.push_back('\r'); return true;
    case 't': out.push_back('\t'); return true;
    case 'u': break;
    default: return fail_here("invalid escape");
  }
  std::uint32_t n = 0;
  if (!decode_hex4(n)) return false;
  if (n >= 0xDC00 && n <= 0xDFFF) return fail_here("lone leading surrogate in hex escape");
  if (n < 0xD800 || n > 0xDBFF) {
    append_utf8(out, n);
    return true;
  }
  // A leading surrogate must be followed by the escape of a trailing one.
  if (at_end()) return fail_here(EOF_STRING);
  if (in_[pos_++] != '\\') return fail_here("unexpected end of hex escape");
  if (at_end()) return fail_here(EOF_STRING);
  if (in_[pos_++] != 'u') return fail_here("unexpected end of hex escape");
  std::uint32_t n2 = 0;
  if (!decode_hex4(n2)) return false;
  if (n2 < 0xDC00 || n2 > 0xDFFF) return fail_here("lone leading surrogate in hex escape");
  // Each half supplies ten bits. For D83D and DE00, 0x3D shifted left by ten is 0xF400, with 0x200
  // it is 0xF600, and adding 0x10000 gives U+1F600.
  append_utf8(out, (((n - 0xD800) << 10) | (n2 - 0xDC00)) + 0x10000);
  return true;
}

// Starts after the opening quote and consumes the closing one. It appends to `out` without
// clearing it, so callers that want only this string must clear first.
bool JsonReader::parse_string(std::string& out) {
  const std::size_t begin_out = out.size();
  for (;;) {
    // Plain stretches between escapes are copied in one append instead of byte by byte.
    const std::size_t run = pos_;
    while (pos_ < in_.size()) {
      const unsigned char c = byte_at(pos_);
      if (c == '"' || c == '\\' || c < 0x20) break;
      ++pos_;
    }
    out.append(in_.data() + run, pos_ - run);
    if (at_end()) return fail_here(EOF_STRING);
    const unsigned char c = byte_at(pos_++);
    if (c == '"') break;
    if (c == '\\') {
      if (!parse_escape(out)) return false;
      continue;
    }
    return fail_here(CONTROL_CHARACTER);
  }
  // The check waits for the closing quote and covers only the part appended by this call, so bad
  // bytes are reported at the end of the string.
  if (check_utf8_ && !valid_utf8(std::string_view(out).substr(begin_out)))
    return fail_here("invalid unicode code point");
  return true;
}

// Walks a string as parse_string does but stores nothing. It checks escapes for their form only:
// surrogates are not paired and UTF-8 is not checked.
bool JsonReader::skip_string() {
  for (;;) {
    while (pos_ < in_.size()) {
      const unsigned char c = byte_at(pos_);
      if (c == '"' || c == '\\' || c < 0x20) break;
      ++pos_;
    }
    if (at_end()) return fail_here(EOF_STRING);
    const unsigned char c = byte_at(pos_++);
    if (c == '"') return true;
    if (c != '\\') return fail_here(CONTROL_CHARACTER);
    if (at_end()) return fail_here(EOF_STRING);
    switch (in_[pos_++]) {
      case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't': break;
      case 'u': {
        std::uint32_t ignored = 0;
        if (!decode_hex4(ignored)) return false;
        break;
      }
      default: return fail_here("invalid escape");
    }
  }
}

bool JsonReader::skip_number() {
  // The syntax of a number without computing its value: a skipped member is
  // dropped, so its size does not matter.
  if (in_[pos_] == '-') ++pos_;
  if (at_end()) return fail_here(EOF_VALUE);
  const unsigned char first = byte_at(pos_++);
  if (first == '0') {
    if (!at_end() && is_digit(byte_at(pos_))) return fail_peek(INVALID_NUMBER);
  } else if (first >= '1' && first <= '9') {
    while (!at_end() && is_digit(byte_at(pos_))) ++pos_;
  } else {
    return fail_here(INVALID_NUMBER);
  }
  if (!at_end() && in_[pos_] == '.') {
    ++pos_;
    if (at_end()) return fail_peek(EOF_VALUE);
    if (!is_digit(byte_at(pos_))) return fail_peek(INVALID_NUMBER);
    while (!at_end() && is_digit(byte_at(pos_))) ++pos_;
  }
  if (!at_end() && (in_[pos_] == 'e' || in_[pos_] == 'E')) {
    ++pos_;
    if (!at_end() && (in_[pos_] == '+' || in_[pos_] == '-')) ++pos_;
    if (at_end()) return fail_here(EOF_VALUE);
    if (!is_digit(byte_at(pos_++))) return fail_here(INVALID_NUMBER);
    while (!at_end() && is_digit(byte_at(pos_))) ++pos_;
  }
  return true;
}

// Consumes one whole value of any kind using a loop and a small stack instead of recursion, so
// nesting does not use up the call stack. For {"a":[1]} the stack grows to two entries, the 1
// completes a value, and the two closing brackets empty it again.
bool JsonReader::skip_value() {
  if (failed_) return false;
  // Open containers of the skipped value, innermost last; the limit of the
  // whole document holds here too, so this stack never outgrows it.
  std::array<unsigned char, MAX_DEPTH + 1> open{};
  // Counts only the containers opened inside the skipped value, while depth_ also includes those
  // around it.
  int n = 0;
  for (;;) {
    // A value is expected here.
    int c = peek_nonblank();
    if (c < 0) return fail_peek(EOF_VALUE);
    bool opened = false;
    switch (c) {
      case 'n': ++pos_; if (!parse_ident("ull")) return false; break;
      case 't': ++pos_; if (!parse_ident("rue")) return false; break;
      case 'f': ++pos_; if (!parse_ident("alse")) return false; break;
      case '"': ++pos_; if (!skip_string()) return false; break;
      case '[':
      case '{':
        if (!enter()) return false;
        open[n++] = static_cast<unsigned char>(c);
        opened = true;
        break;
      default:
        if (c == '-' || is_digit(static_cast<unsigned char>(c))) {
          if (!skip_number()) return false;
        } else {
          return fail_peek(EXPECTED_VALUE);
        }
    }
    if (opened) {
      // First member or element, or the container closes at once.
      const unsigned char kind = open[n - 1];
      // An empty container closes here and then counts as a complete value for the loop below. For
      // an object the first key and its colon are consumed too, so that the outer loop always
      // starts where a value is due.
      c = peek_nonblank();
      if (c == (kind == '[' ? ']' : '}')) {
        ++pos_;
        leave();
        --n;
      } else if (c < 0) {
        return fail_peek(kind == '[' ? EOF_LIST : EOF_OBJECT);
      } else if (kind == '[') {
        continue;  // the first element
      } else {
        if (c != '"') return fail_peek(KEY_MUST_BE_STRING);
        ++pos_;
        if (!skip_string() || !expect_colon()) return false;
        continue;
      }
    }
    // A value is complete: close containers or move to the next member.
    for (;;) {
      // The skipped value itself is complete. A comma or bracket after it belongs to the caller's
      // container and is not touched.
      if (n == 0) return true;
      const unsigned char kind = open[n - 1];
      const unsigned char close = kind == '[' ? ']' : '}';
      c = peek_nonblank();
      if (c == close) {
        ++pos_;
        leave();
        --n;
        continue;
      }
      if (c < 0) return fail_peek(kind == '[' ? EOF_LIST : EOF_OBJECT);
      if (c != ',') return fail_peek(kind == '[' ? "expected `,` or `]`" : "expected `,` or `}`");
      ++pos_;
      c = peek_nonblank();
      // A closing bracket right after a comma is caught here, or the outer loop would report it as
      // a missing value. In an array, end of input after the comma is left to that loop.
      if (c == close) return fail_peek(TRAILING_COMMA);
      if (kind == '{') {
        if (c < 0) return fail_peek(EOF_VALUE);
        if (c != '"') return fail_peek(KEY_MUST_BE_STRING);
        ++pos_;
        if (!skip_string() || !expect_colon()) return false;
      }
      break;
    }
  }
}

// Names the next value for a type error and sets `at` to the byte count to report. Scalars are
// consumed, so the error sits at their end; arrays and objects are named from their bracket alone.
// A malformed scalar fails with its own syntax error instead.
bool JsonReader::describe_next(std::string& found, std::size_t& at) {
  const int c = peek_nonblank();
  if (c < 0) return fail_peek(EOF_VALUE);
  switch (c) {
    case 'n':
      ++pos_;
      if (!parse_ident("ull")) return false;
      found = "null";
      break;
    case 't':
      ++pos_;
      if (!parse_ident("rue")) return false;
      found = "boolean `true`";
      break;
    case 'f':
      ++pos_;
      if (!parse_ident("alse")) return false;
      found = "boolean `false`";
      break;
    case '"': {
      ++pos_;
      std::string text;
      if (!parse_string(text)) return false;
      found = "string " + quote_for_message(text);
      break;
    }
    case '[':
      found = "sequence";
      at = pos_ + 1;
      return true;
    case '{':
      found = "map";
      at = pos_ + 1;
      return true;
    default:
      if (c == '-' || is_digit(static_cast<unsigned char>(c))) {
        JsonNumber n;
        if (!parse_number(n)) return false;
        found = describe_number(n);
        break;
      }
      return fail_peek(EXPECTED_VALUE);
  }
  at = pos_;
  return true;
}

bool JsonReader::fail_invalid_type(std::string_view expected) {
  if (failed_) return false;
  std::string found;
  std::size_t at = 0;
  if (!describe_next(found, at)) return false;
  std::string message = "invalid type: ";
  message += found;
  message += ", expected ";
  message += expected;
  return fail_at(message, at);
}

bool JsonReader::read_string(std::string& out) {
  if (failed_) return false;
  const int c = peek_nonblank();
  if (c != '"') {
    if (c < 0) return fail_peek(EOF_VALUE);
    return fail_invalid_type("a string");
  }
  ++pos_;
  out.clear();
  return parse_string(out);
}

// `out` is set before the rest of the word is checked, so it means something only when the call
// returns true.
bool JsonReader::read_bool(bool& out) {
  if (failed_) return false;
  const int c = peek_nonblank();
  if (c == 't') {
    ++pos_;
    out = true;
    return parse_ident("rue");
  }
  if (c == 'f') {
    ++pos_;
    out = false;
    return parse_ident("alse");
  }
  if (c < 0) return fail_peek(EOF_VALUE);
  return fail_invalid_type("a boolean");
}

// Returns true both when null was consumed and when something else comes next; was_null tells them
// apart. End of input also counts as "not null" and is reported by the read that follows.
bool JsonReader::take_null(bool& was_null) {
  if (failed_) return false;
  was_null = false;
  const int c = peek_nonblank();
  if (c != 'n') return true;
  ++pos_;
  was_null = true;
  return parse_ident("ull");
}

bool JsonReader::read_number(JsonNumber& out, std::string_view expected) {
  if (failed_) return false;
  const int c = peek_nonblank();
  if (c == '-' || (c >= 0 && is_digit(static_cast<unsigned char>(c)))) return parse_number(out);
  if (c < 0) return fail_peek(EOF_VALUE);
  return fail_invalid_type(expected);
}

// Null stands for NaN, which JSON numbers cannot express.
bool JsonReader::read_f64(double& out) {
  bool was_null = false;
  if (!take_null(was_null)) return false;
  if (was_null) {
    out = std::numeric_limits<double>::quiet_NaN();
    return true;
  }
  JsonNumber n;
  if (!read_number(n, "f64")) return false;
  out = n.as_double();
  return true;
}

bool JsonReader::read_f32(float& out) {
  bool was_null = false;
  if (!take_null(was_null)) return false;
  if (was_null) {
    out = std::numeric_limits<float>::quiet_NaN();
    return true;
  }
  // Blanks are skipped before the position is taken, so the text cut out below starts at the
  // number's first byte.
  const std::size_t start = peek_nonblank() >= 0 ? pos_ : in_.size();
  JsonNumber n;
  if (!read_number(n, "f32")) return false;
  // Round the written digits straight to the nearest 32-bit value, so the
  // shortest 32-bit text the writer produces always reads back exactly.
  const std::string_view text = in_.substr(start, pos_ - start);
  float value = 0.0f;
  const auto res = std::from_chars(text.data(), text.data() + text.size(), value);
  // A number outside the float range makes from_chars fail and leaves no usable value; the double
  // is narrowed instead, which turns 1e-60 into zero.
  if (res.ec != std::errc() || res.ptr != text.data() + text.size()) value = static_cast<float>(n.as_double());
  out = value;
  return true;
}

// Accepts 0 to `max` written as a plain integer. With a limit of 255, 300 and -1 are an "invalid
// value", while 1.0 and integers beyond 64 bits are an "invalid type", since parse_number made
// them floats. The number is already consumed, so errors point at its last byte.
bool JsonReader::read_unsigned(std::uint64_t& out, std::uint64_t max, std::string_view word) {
  if (failed_) return false;
  JsonNumber n;
  if (!read_number(n, word)) return false;
  switch (n.kind) {
    case JsonNumber::Kind::Unsigned:
      if (n.u > max) break;
      out = n.u;
      return true;
    case JsonNumber::Kind::Negative:
      break;
    case JsonNumber::Kind::Float:
      return fail_here("invalid type: " + describe_number(n) + ", expected " + std::string(word));
  }
  return fail_here("invalid value: " + describe_number(n) + ", expected " + std::string(word));
}

// Accepts a name as a plain string or as the only key of an object whose value is null, and
// returns its position in `names`. `index` is written only on a match.
bool JsonReader::read_variant(std::span<const std::string_view> names, std::size_t& index) {
  if (failed_) return false;
  auto unknown = [&](std::string_view name) {
    std::string m = "unknown variant `";
    m += name;
    m += "`, expected one of ";
    for (std::size_t k = 0; k < names.size(); ++k) {
      if (k > 0) m += ", ";
      m += '`';
      m += names[k];
      m += '`';
    }
    return fail_here(m);
  };
  auto find = [&](std::string_view name) {
    for (std::size_t k = 0; k < names.size(); ++k)
      if (names[k] == name) {
        index = k;
        return true;
      }
    return false;
  };
  int c = peek_nonblank();
  if (c == '"') {
    ++pos_;
    // key_ is the buffer next_key fills as well, so a member name the caller still needs must be
    // copied before this call.
    key_.clear();
    if (!parse_string(key_)) return false;
    return find(key_) || unknown(key_);
  }
  if (c < 0) return fail_peek(EOF_VALUE);
  if (c != '{') return fail_peek(EXPECTED_VALUE);
  // The one-member object form: {"Name": null}.
  if (!enter()) return false;
  c = peek_nonblank();
  if (c < 0) return fail_peek(EOF_VALUE);
  if (c == '}') return fail_peek(EXPECTED_VALUE);
  if (c != '"') return fail_peek(KEY_MUST_BE_STRING);
  ++pos_;
  key_.clear();
  if (!parse_string(key_)) return false;
  // The name is checked before its value, so an unknown name is reported even when the value would
  // be wrong too.
  if (!find(key_)) return unknown(key_);
  if (!expect_colon()) return false;
  bool was_null = false;
  if (!take_null(was_null)) return false;
  if (!was_null) return fail_invalid_type("unit");
  c = peek_nonblank();
  if (c < 0) return fail_peek(EOF_OBJECT);
  if (c != '}') return fail_peek(EXPECTED_VALUE);
  ++pos_;
  leave();
  return true;
}

bool JsonReader::begin_array(std::string_view expected) {
  if (failed_) return false;
  const int c = peek_nonblank();
  if (c == '[') return enter();
  if (c < 0) return fail_peek(EOF_VALUE);
  return fail_invalid_type(expected);
}

// Steps to the next element, which the caller must then read or skip. When `has` comes back false
// the closing bracket is already consumed and the array left, so end_array must not follow.
bool JsonReader::next_element(bool& has) {
  if (failed_) return false;
  const int c = peek_nonblank();
  if (c < 0) return fail_peek(EOF_LIST);
  if (c == ']') {
    ++pos_;
    leave();
    has = false;
    return true;
  }
  // Before the first element no comma is due. The byte there is not checked: in "[,1]" the comma
  // is refused by the read of the element.
  if (first_[depth_]) {
    first_[depth_] = false;
    has = true;
    return true;
  }
  if (c != ',') return fail_peek("expected `,` or `]`");
  ++pos_;
  const int d = peek_nonblank();
  if (d == ']') return fail_peek(TRAILING_COMMA);
  if (d < 0) return fail_peek(EOF_VALUE);
  has = true;
  return true;
}

// Closes an array whose elements the caller has read by count, without asking next_element for one
// more. A surplus element is refused as trailing characters, and a comma directly before the
// bracket as a trailing comma.
bool JsonReader::end_array() {
  if (failed_) return false;
  const int c = peek_nonblank();
  if (c == ']') {
    ++pos_;
    leave();
    return true;
  }
  if (c < 0) return fail_peek(EOF_LIST);
  if (c == ',') {
    ++pos_;
    if (peek_nonblank() == ']') return fail_peek(TRAILING_COMMA);
  }
  return fail_peek(TRAILING_CHARACTERS);
}

bool JsonReader::begin_object(std::string_view expected) {
  if (failed_) return false;
  const int c = peek_nonblank();
  if (c == '{') return enter();
  if (c < 0) return fail_peek(EOF_VALUE);
  return fail_invalid_type(expected);
}

// Reads the next member name into key_, leaving the colon for expect_colon. When `has` comes back
// false the object is already closed and left.
bool JsonReader::next_key(bool& has) {
  if (failed_) return false;
  int c = peek_nonblank();
  if (c == '}') {
    ++pos_;
    leave();
    has = false;
    return true;
  }
  if (c < 0) return fail_peek(EOF_OBJECT);
  if (first_[depth_]) {
    first_[depth_] = false;
  } else {
    if (c != ',') return fail_peek("expected `,` or `}`");
    ++pos_;
    c = peek_nonblank();
    if (c == '}') return fail_peek(TRAILING_COMMA);
    if (c < 0) return fail_peek(EOF_VALUE);
  }
  if (c != '"') return fail_peek(KEY_MUST_BE_STRING);
  ++pos_;
  key_.clear();
  if (!parse_string(key_)) return false;
  has = true;
  return true;
}

bool JsonReader::expect_colon() {
  if (failed_) return false;
  const int c = peek_nonblank();
  if (c == ':') {
    ++pos_;
    return true;
  }
  if (c < 0) return fail_peek(EOF_OBJECT);
  return fail_peek(EXPECTED_COLON);
}

// Lets a record be written as an object with named members or as an array. `form` tells the caller
// whether to go on with next_key or with next_element and end_array.
bool JsonReader::begin_record(std::string_view expected, Form& form) {
  if (failed_) return false;
  const int c = peek_nonblank();
  if (c == '{') {
    form = Form::Object;
    return enter();
  }
  if (c == '[') {
    form = Form::Array;
    return enter();
  }
  if (c < 0) return fail_peek(EOF_VALUE);
  return fail_invalid_type(expected);
}

}  // namespace quarvel
