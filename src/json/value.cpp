/*
 * Turns the reader's events into a tree and a tree back into text. Parsing runs from parse_json or
 * parse_json_bytes through parse_whole into read_json_value, which asks the reader for one token
 * at a time and keeps its own stack of open containers. Numbers carry their kind through building,
 * comparing and writing, so a whole number and a float stay distinct. Writing walks the tree by
 * recursion and leaves commas and layout to JsonWriter.
 */
#include "json/value.h"

namespace quarvel {

// A whole double keeps the Float kind: JsonValue(2.0) is unequal to JsonValue(2), and as_u64 gives
// nothing for it.
JsonValue::JsonValue(double v) {
  JsonNumber n;
  n.kind = JsonNumber::Kind::Float;
  n.f = v;
  data_ = n;
}

JsonValue::JsonValue(std::uint64_t v) {
  JsonNumber n;
  n.kind = JsonNumber::Kind::Unsigned;
  n.u = v;
  data_ = n;
}

JsonValue::JsonValue(std::int64_t v) {
  JsonNumber n;
  // Zero and above become Unsigned, the kind the reader gives such numbers. Otherwise JsonValue(5)
  // would differ from a parsed 5, and as_u64 would refuse it.
  if (v >= 0) {
    n.kind = JsonNumber::Kind::Unsigned;
    n.u = static_cast<std::uint64_t>(v);
  } else {
    n.kind = JsonNumber::Kind::Negative;
    n.i = v;
  }
  data_ = n;
}

std::optional<bool> JsonValue::as_bool() const {
  if (const bool* b = std::get_if<bool>(&data_)) return *b;
  return std::nullopt;
}

std::optional<double> JsonValue::as_f64() const {
  if (const JsonNumber* n = as_number()) return n->as_double();
  return std::nullopt;
}

std::optional<std::uint64_t> JsonValue::as_u64() const {
  const JsonNumber* n = as_number();
  if (n && n->kind == JsonNumber::Kind::Unsigned) return n->u;
  return std::nullopt;
}

const JsonValue* JsonValue::find(std::string_view name) const {
  const JsonObject* members = as_object();
  if (!members) return nullptr;
  // Walks backwards so that the first hit is the last member written under that name; the cost
  // grows with the number of members.
  for (auto it = members->rbegin(); it != members->rend(); ++it)
    if (it->first == name) return &it->second;
  return nullptr;
}

bool JsonValue::operator==(const JsonValue& other) const {
  // Equal types make the dereferences below valid, since each accessor then finds its alternative.
  if (type() != other.type()) return false;
  switch (type()) {
    case Type::Null: return true;
    case Type::Bool: return *as_bool() == *other.as_bool();
    case Type::Number: {
      const JsonNumber& a = *as_number();
      const JsonNumber& b = *other.as_number();
      // 1 and 1.0 are unequal here because their kinds differ. Among floats the usual rules hold:
      // 0.0 equals -0.0, and NaN equals nothing.
      if (a.kind != b.kind) return false;
      if (a.kind == JsonNumber::Kind::Unsigned) return a.u == b.u;
      if (a.kind == JsonNumber::Kind::Negative) return a.i == b.i;
      return a.f == b.f;
    }
    case Type::String: return *as_string() == *other.as_string();
    case Type::Array: return *as_array() == *other.as_array();
    // Members compare pairwise in order, so {"a":1,"b":2} and {"b":2,"a":1} are unequal.
    case Type::Object: return *as_object() == *other.as_object();
  }
  return false;
}

bool read_json_value(JsonReader& r, JsonValue& out) {
  // Open containers, innermost last; the reader's nesting limit bounds it.
  std::vector<JsonValue*> open;
  // Points at the value to fill next: first the caller's, later the newest element or member of
  // the innermost open container.
  JsonValue* slot = &out;
  for (;;) {
    // Read one value into *slot.
    const int c = r.peek_nonblank();
    if (c == '{') {
      if (!r.begin_object("")) return false;
      *slot = JsonObject{};
      // The container is stored empty and stays open; the loop below then asks for its first
      // child, so [] closes there without another value being read.
      open.push_back(slot);
    } else if (c == '[') {
      if (!r.begin_array("")) return false;
      *slot = JsonArray{};
      open.push_back(slot);
    } else if (c == '"') {
      std::string text;
      if (!r.read_string(text)) return false;
      *slot = JsonValue(std::move(text));
    } else if (c == 't' || c == 'f') {
      bool b = false;
      if (!r.read_bool(b)) return false;
      *slot = JsonValue(b);
    } else if (c == 'n') {
      bool was_null = false;
      if (!r.take_null(was_null)) return false;
      *slot = JsonValue();
    } else {
      // A number, or the fault of a byte that cannot begin a value.
      JsonNumber n;
      if (!r.read_number(n, "")) return false;
      *slot = JsonValue(n);
    }
    // Find where the next value goes, closing finished containers.
    for (;;) {
      // With nothing open the outermost value is complete. For [1,[2]] the stack grows to two, and
      // after 2 both closing brackets are consumed in this loop before it returns here.
      if (open.empty()) return true;
      JsonValue* top = open.back();
      bool has = false;
      if (JsonArray* elements = top->as_array()) {
        if (!r.next_element(has)) return false;
        if (has) {
          // Growing may move the finished siblings, but no pointer in `open` refers to them: it
          // holds only this container and its ancestors, which do not grow while a child is open.
          elements->emplace_back();
          slot = &elements->back();
          break;
        }
      } else {
        // Only arrays and objects are pushed, so what is not an array is an object.
        JsonObject* members = top->as_object();
        if (!r.next_key(has)) return false;
        if (has) {
          // The key is copied because key() is a view of the reader's own buffer, which later keys
          // reuse. A repeated name is appended again.
          members->emplace_back(std::string(r.key()), JsonValue());
          if (!r.expect_colon()) return false;
          slot = &members->back().second;
          break;
        }
      }
      // The reader has consumed the closing bracket, so the parent is asked next whether it goes
      // on.
      open.pop_back();
    }
  }
}

namespace {
Result<JsonValue> parse_whole(JsonReader r) {
  JsonValue value;
  // expect_end runs only after a complete value. On failure the partly built tree is dropped and
  // the reader's first error is returned.
  if (!read_json_value(r, value) || !r.expect_end()) return r.error();
  return value;
}
}  // namespace

Result<JsonValue> parse_json(std::string_view text) { return parse_whole(JsonReader::over_text(text)); }
Result<JsonValue> parse_json_bytes(std::string_view bytes) { return parse_whole(JsonReader::over_bytes(bytes)); }

// Recurses once per nesting level. Parsed trees are bounded by the reader's limit; trees built in
// code are as deep as their builder made them.
void write_json_value(const JsonValue& value, JsonWriter& w) {
  switch (value.type()) {
    case JsonValue::Type::Null: w.null(); return;
    case JsonValue::Type::Bool: w.boolean(*value.as_bool()); return;
    case JsonValue::Type::Number: {
      const JsonNumber& n = *value.as_number();
      // The kind tells which of u, i and f holds the number. A Float that is not finite is written
      // as null and so parses back as Null.
      if (n.kind == JsonNumber::Kind::Unsigned)
        w.u64(n.u);
      else if (n.kind == JsonNumber::Kind::Negative)
        w.i64(n.i);
      else
        w.f64(n.f);
      return;
    }
    case JsonValue::Type::String: w.string(*value.as_string()); return;
    case JsonValue::Type::Array:
      w.begin_array();
      for (const JsonValue& e : *value.as_array()) write_json_value(e, w);
      w.end_array();
      return;
    case JsonValue::Type::Object:
      w.begin_object();
      for (const auto& [name, member] : *value.as_object()) {
        w.key(name);
        write_json_value(member, w);
      }
      w.end_object();
      return;
  }
}

std::string to_json_text(const JsonValue& value, JsonWriter::Layout layout) {
  JsonWriter w(layout);
  write_json_value(value, w);
  return w.take();
}

}  // namespace quarvel
