#pragma once
// The shared rules by which every record, list and fixed-length array is read
// from JSON, so that each record only states its members.
//
// A record is read from an object (members in any order, other names skipped
// with their value, a repeated name refused as soon as its key is read, absent
// members refused at the closing brace unless they may be absent) or from an
// array holding the members in declaration order (members with a default may
// be left off at the end; a further element is refused).
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "json/reader.h"

namespace quarvel {

struct JsonMember {
  std::string_view name;
  // The object form may leave it out (it has a default or may hold no value).
  bool optional_in_object = false;
  // The array form may end before it (it has a default).
  bool optional_in_array = false;
};

// A member that must be present in both forms.
constexpr JsonMember required(std::string_view name) { return {name, false, false}; }
// A member with a default value: may be absent from the object and left off
// the end of the array.
constexpr JsonMember defaulted(std::string_view name) { return {name, true, true}; }
// A member that may hold no value: absent from the object means none; the
// array form must hold it (null for none).
constexpr JsonMember nullable(std::string_view name) { return {name, true, false}; }

struct JsonRecordShape {
  std::string_view type_text;    // "struct Project"
  std::string_view length_text;  // "struct Project with 12 elements"
  std::span<const JsonMember> members;
};

// Reads one record. The caller sets every member that may be absent to its
// default before the call; `read_member(reader, index)` reads the value of
// member `index` into the record.
template <class ReadMember>
bool read_json_record(JsonReader& r, const JsonRecordShape& shape, ReadMember&& read_member) {
  JsonReader::Form form{};
  if (!r.begin_record(shape.type_text, form)) return false;
  const std::size_t count = shape.members.size();
  if (form == JsonReader::Form::Object) {
    std::uint64_t seen = 0;
    for (;;) {
      bool has = false;
      if (!r.next_key(has)) return false;
      if (!has) break;
      const std::string_view key = r.key();
      std::size_t index = count;
      for (std::size_t k = 0; k < count; ++k)
        if (shape.members[k].name == key) {
          index = k;
          break;
        }
      if (index == count) {
        if (!r.expect_colon() || !r.skip_value()) return false;
        continue;
      }
      const std::uint64_t bit = std::uint64_t{1} << index;
      if (seen & bit) return r.fail_here("duplicate field `" + std::string(key) + "`");
      seen |= bit;
      if (!r.expect_colon() || !read_member(r, index)) return false;
    }
    for (std::size_t k = 0; k < count; ++k) {
      if ((seen & (std::uint64_t{1} << k)) || shape.members[k].optional_in_object) continue;
      return r.fail_here("missing field `" + std::string(shape.members[k].name) + "`");
    }
    return true;
  }
  for (std::size_t k = 0; k < count; ++k) {
    bool has = false;
    if (!r.next_element(has)) return false;
    if (!has) {
      if (shape.members[k].optional_in_array) return true;
      return r.fail_here(invalid_length_message(k, shape.length_text));
    }
    if (!read_member(r, k)) return false;
  }
  return r.end_array();
}

// Reads a list of any length; `read_element(reader)` reads and keeps one element.
template <class ReadElement>
bool read_json_list(JsonReader& r, ReadElement&& read_element) {
  if (!r.begin_array("a sequence")) return false;
  for (;;) {
    bool has = false;
    if (!r.next_element(has)) return false;
    if (!has) return true;
    if (!read_element(r)) return false;
  }
}

// Reads an array of exactly `length` elements (a fixed array or a tuple);
// `expected` is its text in messages ("an array of length 14", "a tuple of
// size 2"); `read_element(reader, index)` reads element `index`.
template <class ReadElement>
bool read_json_fixed(JsonReader& r, std::size_t length, std::string_view expected, ReadElement&& read_element) {
  if (!r.begin_array(expected)) return false;
  for (std::size_t k = 0; k < length; ++k) {
    bool has = false;
    if (!r.next_element(has)) return false;
    if (!has) return r.fail_here(invalid_length_message(k, expected));
    if (!read_element(r, k)) return false;
  }
  return r.end_array();
}

}  // namespace quarvel
