#pragma once
// JSON writers that append to a growable text: the compact layout (no blank,
// no line break anywhere) and the pretty layout (two blanks of indentation per
// level, one member or element per line, no line feed after the last closing
// bracket). Numbers are written in their shortest round-trip form, so equal
// values always give byte-identical texts.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quarvel {

// Shortest digits that read back to the same 64-bit value: plain notation for
// decimal exponents -5 to 15 (a whole value ends in ".0"), otherwise as in
// 2.5e-7 or 1e+16; zero is 0.0 and negative zero -0.0. Values that are not
// finite are "null".
std::string format_f64(double v);
// The same for a 32-bit value, in plain notation for decimal exponents -6 to 12.
std::string format_f32(float v);
void append_f64(std::string& out, double v);
void append_f32(std::string& out, float v);
// A JSON string: quote and backslash escaped, the control bytes as \b \t \n
// \f \r or \u00xx, every other byte (also '/', 0x7F and UTF-8) unchanged.
void append_json_string(std::string& out, std::string_view text);

class JsonWriter {
 public:
  enum class Layout : std::uint8_t { Compact, Pretty };

  // Appends to `out` when given, else to a buffer of its own.
  explicit JsonWriter(Layout layout = Layout::Compact, std::string* out = nullptr);
  JsonWriter(const JsonWriter&) = delete;
  JsonWriter& operator=(const JsonWriter&) = delete;

  Layout layout() const { return layout_; }
  const std::string& text() const { return *out_; }
  std::string take() { return std::move(*out_); }

  void begin_object();
  void end_object();
  void begin_array();
  void end_array();
  // The key of the next member; its value follows with one of the value calls.
  void key(std::string_view name);

  void null();
  void boolean(bool v);
  void string(std::string_view text);
  void f64(double v);
  void f32(float v);
  void u64(std::uint64_t v);
  void i64(std::int64_t v);

 private:
  void before_value();
  void newline_indent(std::size_t depth);

  Layout layout_;
  std::string own_;
  std::string* out_;
  // Per open container: whether it holds a member or element yet.
  std::vector<unsigned char> has_member_;
  bool after_key_ = false;
};

}  // namespace quarvel
