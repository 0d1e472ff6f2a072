#pragma once
// Text helpers shared by every subsystem: trimming with the Unicode white-space
// set, ASCII case rules, line splitting, lossy UTF-8 decoding, and the number
// texts of messages and files (all independent of the C locale).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarvel {

// Unicode White_Space code points, decoded from UTF-8.
bool is_unicode_space(char32_t c);
// Removes leading and trailing Unicode white space.
std::string_view trim(std::string_view s);
std::string_view trim_start(std::string_view s);
std::string_view trim_end(std::string_view s);
// Splits at runs of Unicode white space, dropping empty pieces.
std::vector<std::string_view> split_whitespace(std::string_view s);

constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
std::string ascii_lowercase(std::string_view s);
std::string ascii_uppercase(std::string_view s);
// Whole-name comparison where only A-Z and a-z are folded.
bool eq_ignore_ascii_case(std::string_view a, std::string_view b);

// Cuts a text into lines at line feeds; a carriage return before a line feed is
// dropped, a last line without a line feed counts, no empty line follows a final
// line feed.
std::vector<std::string_view> split_lines(std::string_view text);

// Decodes bytes as UTF-8, replacing every invalid sequence by U+FFFD the way
// a lossy decoder does (maximal subparts of ill-formed sequences).
std::string utf8_lossy(std::string_view bytes);
bool is_valid_utf8(std::string_view bytes);
// Number of Unicode scalar values (for well-formed UTF-8).
std::size_t utf8_length(std::string_view s);

// The text as one CSV field: in double quotes, inner quotes doubled.
std::string csv_quote(std::string_view text);

// Shortest decimal that reads back to the same value, never with an exponent
// ("0.1", "100", "1e-7" is written "0.0000001"); "NaN", "inf", "-inf".
std::string fmt_plain(double v);
// Fixed point with `decimals` digits, rounded to nearest ("NaN", "inf", "-inf").
std::string fmt_fixed(double v, int decimals);
// Same with the sign always written ("+0.50", "-1.20").
std::string fmt_signed_fixed(double v, int decimals);
// Scientific form as "{:e}" writes it: shortest digits, "1.5e-7", "1e3".
std::string fmt_exp(double v);
// Scientific with a fixed number of decimals: "{:.Ne}" ("1.50e-7").
std::string fmt_exp_fixed(double v, int decimals);

// Standard decimal text of a 64-bit float: optional sign, digits with an
// optional point (at least one digit), optional exponent; "inf", "infinity" and
// "nan" in any case. No surrounding white space, no decimal comma.
std::optional<double> parse_f64(std::string_view s);
// Optional plus sign and decimal digits only; nothing on overflow.
std::optional<std::uint32_t> parse_u32(std::string_view s);
std::optional<std::uint64_t> parse_u64(std::string_view s);

}  // namespace quarvel
