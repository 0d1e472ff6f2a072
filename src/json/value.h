#pragma once
// A JSON document held as a tree, for data read as a whole and walked freely
// (the compiled-in mineral reference, for instance). Parsing uses the streaming
// reader, so its messages, positions and nesting limit are the same, and it
// builds the tree without recursion.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/result.h"
#include "json/reader.h"
#include "json/writer.h"

namespace quarvel {

class JsonValue;
using JsonArray = std::vector<JsonValue>;
// Members in the order written; a name may repeat, and find() takes the last.
using JsonObject = std::vector<std::pair<std::string, JsonValue>>;

class JsonValue {
 public:
  enum class Type : std::uint8_t { Null, Bool, Number, String, Array, Object };

  JsonValue() = default;
  JsonValue(std::nullptr_t) {}
  JsonValue(bool v) : data_(v) {}
  JsonValue(const JsonNumber& v) : data_(v) {}
  JsonValue(double v);
  JsonValue(std::uint64_t v);
  JsonValue(std::int64_t v);
  JsonValue(int v) : JsonValue(static_cast<std::int64_t>(v)) {}
  JsonValue(std::string v) : data_(std::move(v)) {}
  JsonValue(std::string_view v) : data_(std::string(v)) {}
  JsonValue(const char* v) : data_(std::string(v)) {}
  JsonValue(JsonArray v) : data_(std::move(v)) {}
  JsonValue(JsonObject v) : data_(std::move(v)) {}

  Type type() const { return static_cast<Type>(data_.index()); }
  bool is_null() const { return type() == Type::Null; }
  bool is_bool() const { return type() == Type::Bool; }
  bool is_number() const { return type() == Type::Number; }
  bool is_string() const { return type() == Type::String; }
  bool is_array() const { return type() == Type::Array; }
  bool is_object() const { return type() == Type::Object; }

  // Typed access; nothing when the value is of another kind.
  std::optional<bool> as_bool() const;
  // Any number as a 64-bit float.
  std::optional<double> as_f64() const;
  // A whole number from 0 to 2^64-1 written without fraction or exponent.
  std::optional<std::uint64_t> as_u64() const;
  const JsonNumber* as_number() const { return std::get_if<JsonNumber>(&data_); }
  const std::string* as_string() const { return std::get_if<std::string>(&data_); }
  const JsonArray* as_array() const { return std::get_if<JsonArray>(&data_); }
  JsonArray* as_array() { return std::get_if<JsonArray>(&data_); }
  const JsonObject* as_object() const { return std::get_if<JsonObject>(&data_); }
  JsonObject* as_object() { return std::get_if<JsonObject>(&data_); }

  // The member of that name (the last one when it repeats), or nothing; also
  // nothing when this is not an object.
  const JsonValue* find(std::string_view name) const;

  bool operator==(const JsonValue& other) const;

 private:
  std::variant<std::monostate, bool, JsonNumber, std::string, JsonArray, JsonObject> data_;
};

// Reads one value at the reader's position into `out` (the reader then stands
// directly after it).
bool read_json_value(JsonReader& r, JsonValue& out);
// A whole document: one value, then only blanks.
Result<JsonValue> parse_json(std::string_view text);
Result<JsonValue> parse_json_bytes(std::string_view bytes);

void write_json_value(const JsonValue& value, JsonWriter& w);
std::string to_json_text(const JsonValue& value, JsonWriter::Layout layout = JsonWriter::Layout::Compact);

}  // namespace quarvel
