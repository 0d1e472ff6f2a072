/*
 * Produces JSON text by appending to one string. Values and keys first pass through before_value,
 * which decides on the comma and line break from two pieces of state: a stack with one flag per
 * open container and a mark that a key has just been written. Callers must pair each begin with
 * its end and, inside an object, write a key before each value. Floats are printed with their
 * shortest digits by to_chars and then rearranged by append_layout.
 */
#include "json/writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace quarvel {

namespace {

// Lays out the shortest scientific digits of to_chars ("-1.2345e-07") in the
// file form: plain for exponents min_plain..max_plain, otherwise d.ddde±E.
// Built in a local buffer and appended once: numbers dominate large files.
void append_layout(std::string& out, const char* begin, const char* end, int min_plain, int max_plain) {
  // The longest result for a double takes 24 bytes, for example a sign, "0.", four zeros and 17
  // digits.
  char text[64];
  char* t = text;
  const char* p = begin;
  if (*p == '-') *t++ = *p++;
  char digits[24];
  // Collects the digits without their point; the value is then d.ddd times ten to `exponent`.
  // "-1.2345e-07" gives the digits 12345, n = 5 and exponent -7.
  int n = 0;
  for (; p < end && *p != 'e'; ++p)
    if (*p != '.') digits[n++] = *p;
  int exponent = 0;
  if (p < end) {
    ++p;  // 'e'
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    for (; p < end; ++p) exponent = exponent * 10 + (*p - '0');
    if (negative) exponent = -exponent;
  }
  if (exponent >= min_plain && exponent <= max_plain) {
    if (exponent >= 0) {
      // 1.2345e+03 has four integer digits and becomes 1234.5. When the digits run out, zeros fill
      // the integer part: 1e+15 becomes 1000000000000000.0.
      const int int_digits = exponent + 1;
      for (int k = 0; k < int_digits; ++k) *t++ = k < n ? digits[k] : '0';
      *t++ = '.';
      // A whole value still gets ".0", so that it reads back as a Float and not as an Unsigned.
      if (n > int_digits) {
        for (int k = int_digits; k < n; ++k) *t++ = digits[k];
      } else {
        *t++ = '0';
      }
    } else {
      *t++ = '0';
      *t++ = '.';
      // The "0." already accounts for one place: 1.2345e-05 needs four zeros and becomes
      // 0.000012345.
      for (int k = 0; k < -exponent - 1; ++k) *t++ = '0';
      for (int k = 0; k < n; ++k) *t++ = digits[k];
    }
  } else {
    *t++ = digits[0];
    if (n > 1) {
      *t++ = '.';
      for (int k = 1; k < n; ++k) *t++ = digits[k];
    }
    *t++ = 'e';
    *t++ = exponent < 0 ? '-' : '+';
    // Written from the absolute value, since the sign is already out; this also drops the padding
    // of to_chars, so 1e-07 becomes 1e-7.
    t = std::to_chars(t, text + sizeof text, exponent < 0 ? -exponent : exponent).ptr;
  }
  out.append(text, static_cast<std::size_t>(t - text));
}

}  // namespace

void append_f64(std::string& out, double v) {
  // JSON has no form for infinities or NaN. Read back with read_f64, each of them becomes NaN.
  if (!std::isfinite(v)) {
    out += "null";
    return;
  }
  if (v == 0.0) {
    // -0.0 compares equal to 0.0, so only the sign bit tells them apart.
    out += std::signbit(v) ? "-0.0" : "0.0";
    return;
  }
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  // Plain form from 1e-5 up to just below 1e16.
  append_layout(out, buf, res.ptr, -5, 15);
}

void append_f32(std::string& out, float v) {
  if (!std::isfinite(v)) {
    out += "null";
    return;
  }
  if (v == 0.0f) {
    out += std::signbit(v) ? "-0.0" : "0.0";
    return;
  }
  char buf[64];
  // The float overload finds the shortest digits that identify a float: 0.1f gives 0.1, where
  // widening to double first would give 0.10000000149011612.
  const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  append_layout(out, buf, res.ptr, -6, 12);
}

std::string format_f64(double v) {
  std::string s;
  append_f64(s, v);
  return s;
}

std::string format_f32(float v) {
  std::string s;
  append_f32(s, v);
  return s;
}

void append_json_string(std::string& out, std::string_view text) {
  static constexpr char HEX[] = "0123456789abcdef";
  out.push_back('"');
  // Start of the bytes not yet copied. Ordinary bytes only extend the run, which is appended in
  // one piece when an escape or the end comes.
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Unsigned, so that UTF-8 bytes from 0x80 up do not turn negative and pass for control
    // characters; they are copied unchanged.
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(text.data() + run, i - run);
    run = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case 0x08: out += "\\b"; break;
      case 0x09: out += "\\t"; break;
      case 0x0A: out += "\\n"; break;
      case 0x0C: out += "\\f"; break;
      case 0x0D: out += "\\r"; break;
      default:
        out += "\\u00";
        out.push_back(HEX[c >> 4]);
        out.push_back(HEX[c & 0xF]);
    }
  }
  out.append(text.data() + run, text.size() - run);
  out.push_back('"');
}

// Without a target the text collects in the writer's own string; a given target is appended to and
// must outlive the writer.
JsonWriter::JsonWriter(Layout layout, std::string* out) : layout_(layout), out_(out ? out : &own_) {}

void JsonWriter::newline_indent(std::size_t depth) {
  // A line feed and the indentation in one append: pretty files have a line
  // per number.
  static constexpr std::string_view LINE =
      "\n                                                                "
      "                                                                ";
  std::size_t blanks = depth * 2;
  // The line feed is not a blank, hence the minus one. Deeper indentation than LINE holds is
  // completed by the second append.
  const std::size_t first = std::min(blanks, LINE.size() - 1);
  out_->append(LINE.data(), first + 1);
  blanks -= first;
  if (blanks > 0) out_->append(blanks, ' ');
}

void JsonWriter::before_value() {
  // A value after its key stays on the key's line; the comma and indentation were already written
  // for the key.
  if (after_key_) {
    after_key_ = false;
    return;
  }
  // An outermost value gets no separator.
  if (has_member_.empty()) return;
  if (has_member_.back()) out_->push_back(',');
  has_member_.back() = 1;
  if (layout_ == Layout::Pretty) newline_indent(has_member_.size());
}

void JsonWriter::begin_object() {
  before_value();
  out_->push_back('{');
  has_member_.push_back(0);
}

// Needs an open container, since back() on an empty stack is undefined.
void JsonWriter::end_object() {
  const bool any = has_member_.back();
  has_member_.pop_back();
  // Indents after the pop, so the brace lines up with the line that opened the object; an empty
  // object stays {}.
  if (any && layout_ == Layout::Pretty) newline_indent(has_member_.size());
  out_->push_back('}');
}

void JsonWriter::begin_array() {
  before_value();
  out_->push_back('[');
  has_member_.push_back(0);
}

void JsonWriter::end_array() {
  const bool any = has_member_.back();
  has_member_.pop_back();
  if (any && layout_ == Layout::Pretty) newline_indent(has_member_.size());
  out_->push_back(']');
}

void JsonWriter::key(std::string_view name) {
  before_value();
  append_json_string(*out_, name);
  out_->push_back(':');
  if (layout_ == Layout::Pretty) out_->push_back(' ');
  // Set after before_value, which would otherwise take the mark for itself and leave out the comma
  // between members.
  after_key_ = true;
}

void JsonWriter::null() {
  before_value();
  *out_ += "null";
}

void JsonWriter::boolean(bool v) {
  before_value();
  *out_ += v ? "true" : "false";
}

void JsonWriter::string(std::string_view text) {
  before_value();
  append_json_string(*out_, text);
}

void JsonWriter::f64(double v) {
  before_value();
  append_f64(*out_, v);
}

void JsonWriter::f32(float v) {
  before_value();
  append_f32(*out_, v);
}

void JsonWriter::u64(std::uint64_t v) {
  before_value();
  // Room for the longest case, the 20 digits of 2^64-1; the end pointer bounds the append, so no
  // terminator is needed.
  char buf[24];
  const auto res = std::to_chars(buf, buf + sizeof buf, v);
  out_->append(buf, res.ptr);
}

void JsonWriter::i64(std::int64_t v) {
  before_value();
  char buf[24];
  const auto res = std::to_chars(buf, buf + sizeof buf, v);
  out_->append(buf, res.ptr);
}

}  // namespace quarvel
