/*
 * Turns raw bytes into scalars, slices and numbers, and numbers back into text. One strict UTF-8
 * decoder underlies white-space detection, lossy decoding and validation, so they agree on which
 * bytes are well formed. Trimming and splitting return views into the caller's text, which must
 * outlive them, while conversions that change bytes build new strings. Number output goes through
 * to_chars, with non-finite values diverted first; parsing checks the grammar before from_chars
 * sees the text. Failed parses come back as an empty optional.
 */
#include "core/text.h"

#include <charconv>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <cmath>
#include <cstdio>
#include <limits>

#include "base/utf8.h"

namespace quarvel {

namespace {

// Decodes one well-formed UTF-8 scalar at s[i]; returns its length, 0 when the
// bytes there are not a valid sequence.
std::size_t decode_utf8(std::string_view s, std::size_t i, char32_t& out) {
  // Plain char may be signed, so each byte is made unsigned before the range comparisons. The
  // caller guarantees i < s.size().
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  if (c < 0x80) {
    out = c;
    return 1;
  }
  std::size_t len = 0;
  char32_t cp = 0;
  // These bounds apply to the second byte only; later bytes take the full 80..BF. Narrowing them
  // for four lead bytes is enough to refuse overlong forms, surrogates and values past U+10FFFF.
  unsigned char lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
    cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    cp = c & 0x0F;
    // E0 followed by less than A0 would encode a value below U+0800 in too many bytes; ED followed
    // by more than 9F would be a surrogate.
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    cp = c & 0x07;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  if (i + len > s.size()) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    const unsigned char cc = b(i + k);
    const unsigned char l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
    if (cc < l || cc > h) return 0;
    // Each continuation byte adds six bits: E2 80 89 goes 0x2, 0x80, 0x2009.
    cp = (cp << 6) | (cc & 0x3F);
  }
  out = cp;
  return len;
}

// Length of the maximal subpart of an ill-formed sequence starting at i (at
// least 1): what a lossy decoder replaces by one U+FFFD.
std::size_t invalid_prefix_length(std::string_view s, std::size_t i) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  // The lead-byte table must stay in step with decode_utf8, which has already refused the bytes at
  // i.
  std::size_t len = 0;
  unsigned char lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 1;
  }
  std::size_t k = 1;
  // Stops at the first byte that cannot continue the sequence, leaving it to be decoded afresh: E2
  // 80 41 gives 2 and the 41 survives as "A", while E0 80 gives 1.
  for (; k < len && i + k < s.size(); ++k) {
    const unsigned char cc = b(i + k);
    const unsigned char l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
    if (cc < l || cc > h) break;
  }
  return k;
}

// Length of the white-space scalar at s[i], or 0 when it is something else.
std::size_t space_length_at(std::string_view s, std::size_t i) {
  char32_t cp = 0;
  const std::size_t n = decode_utf8(s, i, cp);
  return n != 0 && is_unicode_space(cp) ? n : 0;
}

// Length of a white-space scalar that ends just before s[end], or 0.
std::size_t space_length_before(std::string_view s, std::size_t end) {
  // Tries start points one to four bytes back and accepts only a scalar that ends exactly at
  // `end`. For E3 80 80 (U+3000) the first two tries land on continuation bytes and fail; the
  // third decodes all 3.
  for (std::size_t n = 1; n <= 4 && n <= end; ++n) {
    char32_t cp = 0;
    if (decode_utf8(s, end - n, cp) == n) return is_unicode_space(cp) ? n : 0;
  }
  return 0;
}

// Expects a non-finite value: a finite one would come out as "inf" or "-inf". The sign of a NaN is
// dropped.
std::string special_text(double v) {
  if (std::isnan(v)) return "NaN";
  return v < 0 ? "-inf" : "inf";
}

}  // namespace

bool is_unicode_space(char32_t c) {
  switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20:
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029:
    case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      // U+200B, the zero-width space, lies just past this range and does not count as white space.
      return c >= 0x2000 && c <= 0x200A;
  }
}

std::string_view trim_start(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const std::size_t n = space_length_at(s, i);
    // An invalid byte also gives 0, so trimming stops there and keeps it.
    if (n == 0) break;
    i += n;
  }
  return s.substr(i);
}

std::string_view trim_end(std::string_view s) {
  std::size_t end = s.size();
  while (end > 0) {
    const std::size_t n = space_length_before(s, end);
    if (n == 0) break;
    end -= n;
  }
  return s.substr(0, end);
}

std::string_view trim(std::string_view s) { return trim_end(trim_start(s)); }

std::vector<std::string_view> split_whitespace(std::string_view s) {
  std::vector<std::string_view> pieces;
  std::size_t i = 0, start = 0;
  bool in_piece = false;
  while (i < s.size()) {
    const std::size_t n = space_length_at(s, i);
    if (n > 0) {
      if (in_piece) pieces.push_back(s.substr(start, i - start));
      in_piece = false;
      i += n;
    } else {
      if (!in_piece) start = i;
      in_piece = true;
      // One byte at a time is enough inside a piece: a continuation byte never decodes as a
      // scalar, so no space can be found in the middle of a character.
      ++i;
    }
  }
  if (in_piece) pieces.push_back(s.substr(start));
  return pieces;
}

std::string ascii_lowercase(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

std::string ascii_uppercase(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

bool eq_ignore_ascii_case(std::string_view a, std::string_view b) {
  // Equal sizes are what keep b[i] in range below.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    const bool has_feed = end != std::string_view::npos;
    if (!has_feed) end = text.size();
    std::string_view line = text.substr(start, end - start);
    // Only one carriage return goes, and only before a line feed: "a\r\nb\r" gives "a" and "b\r".
    if (has_feed && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = has_feed ? end + 1 : text.size();
  }
  return lines;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    char32_t cp = 0;
    const std::size_t n = decode_utf8(bytes, i, cp);
    if (n > 0) {
      out.append(bytes.substr(i, n));
      i += n;
    } else {
      append_utf8(out, 0xFFFD);
      // The skipped length is at least 1, so the loop always advances.
      i += invalid_prefix_length(bytes, i);
    }
  }
  return out;
}

bool is_valid_utf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    // Runs of ASCII, eight bytes at a time.
    while (i + 8 <= bytes.size()) {
      std::uint64_t chunk;
      std::memcpy(&chunk, bytes.data() + i, 8);
      // Any byte with its top bit set ends the fast run, whatever the byte order. i stays at the
      // start of the chunk, and the code below steps through its ASCII bytes singly.
      if (chunk & 0x8080808080808080ull) break;
      i += 8;
    }
    // The fast run can end exactly at the end of the text, where bytes[i] must not be read.
    if (i >= bytes.size()) break;
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    char32_t cp = 0;
    const std::size_t n = decode_utf8(bytes, i, cp);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::size_t utf8_length(std::string_view s) {
  std::size_t n = 0;
  // Counts every byte that is not a continuation byte (10xxxxxx), so C3 A9 counts once.
  for (char c : s)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

std::string fmt_plain(double v) {
  if (!std::isfinite(v)) return special_text(v);
  // Room for the longest fixed texts: 309 digits for the largest double, 326 characters for
  // 5e-324, plus a sign.
  char buf[512];
  const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  return std::string(buf, res.ptr);
}

std::string fmt_fixed(double v, int decimals) {
  if (!std::isfinite(v)) return special_text(v);
  char buf[512];
  const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
  return std::string(buf, res.ptr);
}

std::string fmt_signed_fixed(double v, int decimals) {
  std::string s = fmt_fixed(v, decimals);
  // A negative value that rounds to zero keeps its minus: -0.04 with one decimal is "-0.0", while
  // 0 gives "+0.0" and infinity "+inf".
  if (!s.empty() && s[0] != '-' && s != "NaN") s.insert(s.begin(), '+');
  return s;
}

namespace {
// Rewrites a C++ scientific text ("1.5e-07", "1e+03") into the compact form:
// no plus sign and no leading zeros in the exponent.
std::string compact_exponent(std::string s) {
  const std::size_t e = s.find('e');
  if (e == std::string::npos) return s;
  std::string mantissa = s.substr(0, e);
  std::string exp = s.substr(e + 1);
  bool negative = false;
  if (!exp.empty() && (exp[0] == '+' || exp[0] == '-')) {
    negative = exp[0] == '-';
    exp.erase(0, 1);
  }
  const std::size_t nz = exp.find_first_not_of('0');
  // An exponent of zeros alone keeps one digit: "1e+00" becomes "1e0", and "1.5e-07" becomes
  // "1.5e-7".
  exp = nz == std::string::npos ? "0" : exp.substr(nz);
  return mantissa + "e" + (negative ? "-" : "") + exp;
}
}  // namespace

std::string fmt_exp(double v) {
  if (!std::isfinite(v)) return special_text(v);
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  return compact_exponent(std::string(buf, res.ptr));
}

std::string fmt_exp_fixed(double v, int decimals) {
  if (!std::isfinite(v)) return special_text(v);
  char buf[512];
  const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, decimals);
  return compact_exponent(std::string(buf, res.ptr));
}

std::optional<double> parse_f64(std::string_view s) {
  std::string_view body = s;
  bool negative = false;
  // The sign is taken off here because from_chars refuses a plus, and put back at the end, so "-0"
  // yields negative zero. A second sign fails the digit check.
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
    negative = body[0] == '-';
    body.remove_prefix(1);
  }
  if (body.empty()) return std::nullopt;
  if (eq_ignore_ascii_case(body, "inf") || eq_ignore_ascii_case(body, "infinity")) {
    const double inf = std::numeric_limits<double>::infinity();
    return negative ? -inf : inf;
  }
  if (eq_ignore_ascii_case(body, "nan")) return std::numeric_limits<double>::quiet_NaN();
  // Validate the grammar ourselves: from_chars alone accepts forms we refuse
  // and the hexadecimal path must never be reached.
  std::size_t i = 0, digits = 0;
  while (i < body.size() && body[i] >= '0' && body[i] <= '9') ++i, ++digits;
  if (i < body.size() && body[i] == '.') {
    ++i;
    while (i < body.size() && body[i] >= '0' && body[i] <= '9') ++i, ++digits;
  }
  // Digits on both sides of the point count together: "5." and ".5" pass, "." and ".e5" do not.
  if (digits == 0) return std::nullopt;
  if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
    ++i;
    if (i < body.size() && (body[i] == '+' || body[i] == '-')) ++i;
    std::size_t exp_digits = 0;
    while (i < body.size() && body[i] >= '0' && body[i] <= '9') ++i, ++exp_digits;
    if (exp_digits == 0) return std::nullopt;
  }
  // Anything left over, such as a trailing space or the comma in "1,5", refuses the whole text.
  if (i != body.size()) return std::nullopt;
  double value = 0;
  const auto res = std::from_chars(body.data(), body.data() + body.size(), value, std::chars_format::general);
  if (res.ptr != body.data() + body.size()) return std::nullopt;
  if (res.ec == std::errc::result_out_of_range) {
    // from_chars reports overflow, underflow and subnormals alike; strtod in
    // the C locale gives the correctly rounded value (infinity, zero or subnormal).
    static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", locale_t{});
    // strtod_l needs a terminating zero, which a view does not promise. "1e999" becomes infinity
    // here and "1e-999" zero.
    const std::string tmp(body);
    value = strtod_l(tmp.c_str(), nullptr, c_locale);
  }
  return negative ? -value : value;
}

std::optional<std::uint64_t> parse_u64(std::string_view s) {
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  for (char c : s)
    if (c < '0' || c > '9') return std::nullopt;
  std::uint64_t v = 0;
  const auto res = std::from_chars(s.data(), s.data() + s.size(), v);
  // 18446744073709551616, one past the largest value, is all digits but fails here as out of
  // range.
  if (res.ec != std::errc() || res.ptr != s.data() + s.size()) return std::nullopt;
  return v;
}

std::optional<std::uint32_t> parse_u32(std::string_view s) {
  const auto v = parse_u64(s);
  // Parsing in 64 bits first lets 4294967296 be refused rather than wrap to 0.
  if (!v || *v > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  return static_cast<std::uint32_t>(*v);
}

std::string csv_quote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (const char c : text) {
    // An inner quote is written twice, so a"b becomes "a""b"; commas and line feeds pass
    // unchanged, and empty text gives a pair of quotes.
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

}  // namespace quarvel
