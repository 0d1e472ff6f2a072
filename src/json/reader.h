#pragma once
// A streaming JSON reader: one pass over a text or over raw bytes, straight
// into the caller's records, without building a tree. Every refusal becomes one
// message ending in " at line L column C", where L counts lines from 1 and C
// counts the bytes of that line up to and including the byte the reader stood
// at when it found the fault (0 when it had read nothing of the line yet).
//
// The reader keeps the first error it meets; every step returns false from
// then on, so callers write `if (!r.read_bool(x)) return false;` and take the
// message at the top. Nesting is limited to MAX_DEPTH containers, also inside
// values that are skipped, and nothing here recurses, so a deeply nested file
// cannot exhaust the stack.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"

namespace quarvel {

// One JSON number as written: its kind decides how it may be used.
struct JsonNumber {
  enum class Kind : std::uint8_t {
    Unsigned,  // a whole number from 0 to 2^64-1 without fraction or exponent
    Negative,  // a whole negative number that fits 64 signed bits
    Float,     // anything else (fraction, exponent, -0, or too large for the above)
  };
  Kind kind = Kind::Unsigned;
  std::uint64_t u = 0;
  std::int64_t i = 0;
  double f = 0.0;
  double as_double() const;
};

class JsonReader {
 public:
  static constexpr int MAX_DEPTH = 127;

  // Over a text that is valid UTF-8: its strings are taken as they are.
  static JsonReader over_text(std::string_view text);
  // Over raw bytes (a file as read): every decoded string is checked to be
  // UTF-8 and the first that is not is refused with "invalid unicode code point".
  static JsonReader over_bytes(std::string_view bytes);
  static JsonReader over_bytes(std::span<const std::uint8_t> bytes);

  bool checks_utf8() const { return check_utf8_; }
  bool failed() const { return failed_; }
  // The first error's message with its position suffix.
  const std::string& error_message() const { return error_; }
  Error error() const { return Error{error_}; }

  // Failing. `fail_here` places the fault at the last byte consumed, `fail_peek`
  // at the byte the reader looks at next (or the end of the input).
  bool fail_here(std::string_view message);
  bool fail_peek(std::string_view message);
  bool fail_at(std::string_view message, std::size_t consumed);

  // Skips blanks (space, tab, line feed, carriage return) and returns the next
  // byte without consuming it, or -1 at the end of the input.
  int peek_nonblank();
  std::size_t offset() const { return pos_; }
  int depth() const { return depth_; }

  // After the outermost value: only blanks may follow ("trailing characters").
  bool expect_end();

  // --- Scalars. Each skips blanks first and consumes exactly one value. ---
  bool read_string(std::string& out);
  bool read_bool(bool& out);
  // A 64-bit float; null reads as not-a-number (the writers' form of a value
  // that is not finite).
  bool read_f64(double& out);
  // A 32-bit float, rounded to nearest from the number text; null is NaN,
  // beyond the 32-bit range the infinity of its sign.
  bool read_f32(float& out);
  // A whole number from 0 to `max` written without fraction or exponent.
  // `word` names the number type in messages ("u64", "usize", "u32").
  bool read_unsigned(std::uint64_t& out, std::uint64_t max, std::string_view word);
  // Consumes a null if one comes next; `was_null` tells whether it did.
  bool take_null(bool& was_null);
  // A number as written, with its kind (no conversion checks); `expected`
  // names what the caller wanted when the value is not a number.
  bool read_number(JsonNumber& out, std::string_view expected);
  // An enumeration value: a string naming one of `names`, or an object with
  // exactly one member of such a name whose value is null.
  bool read_variant(std::span<const std::string_view> names, std::size_t& index);

  // --- Containers. ---
  // Opens an array when one comes next; any other value is refused with
  // "invalid type: <found>, expected <expected>".
  bool begin_array(std::string_view expected);
  // Moves to the next element; `has` is false once the closing bracket has
  // been consumed (the container is then closed).
  bool next_element(bool& has);
  // Closes an array after the last element a fixed length or a record's array
  // form takes; a further element is refused with "trailing characters".
  bool end_array();
  bool begin_object(std::string_view expected);
  // Reads the next key (available through key()) or, with has == false,
  // consumes the closing brace.
  bool next_key(bool& has);
  std::string_view key() const { return key_; }
  bool expect_colon();

  enum class Form : std::uint8_t { Object, Array };
  // Opens a record in its object or its array form; anything else is refused
  // with "invalid type: <found>, expected <expected>".
  bool begin_record(std::string_view expected, Form& form);

  // Reads any value for syntax only and drops it.
  bool skip_value();

  // Reads the value that comes next to describe it, then fails with
  // "invalid type: <found>, expected <expected>".
  bool fail_invalid_type(std::string_view expected);

 private:
  JsonReader(std::string_view input, bool check_utf8) : in_(input), check_utf8_(check_utf8) {}

  bool at_end() const { return pos_ >= in_.size(); }
  unsigned char byte_at(std::size_t i) const { return static_cast<unsigned char>(in_[i]); }
  bool enter();
  void leave() { --depth_; }
  bool parse_ident(std::string_view rest);
  bool parse_number(JsonNumber& out);
  // After the opening quote; appends the decoded text to `out`.
  bool parse_string(std::string& out);
  bool parse_escape(std::string& out);
  bool decode_hex4(std::uint32_t& out);
  bool skip_string();
  bool skip_number();
  bool describe_next(std::string& found, std::size_t& at);

  std::string_view in_;
  std::size_t pos_ = 0;
  bool check_utf8_ = false;
  bool failed_ = false;
  int depth_ = 0;
  // Whether the container at each depth has not yet had an element or member.
  std::array<bool, MAX_DEPTH + 2> first_{};
  std::string key_;
  std::string error_;
};

// Message texts shared by the record readers.
std::string invalid_length_message(std::size_t present, std::string_view expected);

}  // namespace quarvel
