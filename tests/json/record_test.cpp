/*
 * Reads a sample record through read_json_record and checks the result or the exact refusal. A
 * table lists the members with a rule for each; names or array positions are matched to it, and a
 * callback gets the member's index and reads the value. Table order, switch cases and array
 * positions must therefore agree. Members that are absent never reach the callback, so their
 * defaults are set beforehand. Some later tests call JsonReader directly for integers, floats and
 * variants.
 */
#include "json/record.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace quarvel {
namespace {

// A small record that exercises every member rule.
struct Sample {
  std::string name;
  // A null is accepted here and becomes NaN.
  double value = 0.0;
  std::optional<double> limit;
  std::array<double, 2> pair{};
  bool flag = false;
  // Held in 64 bits, though read_sample refuses elements above 4294967295.
  std::vector<std::uint64_t> counts;
};

// A member's position here is the index read_sample switches on and its place in the array form.
// The two defaulted members stand last, because an array can leave off just its tail.
constexpr JsonMember SAMPLE_MEMBERS[] = {
    required("name"), required("value"), nullable("limit"), required("pair"), defaulted("flag"), defaulted("counts"),
};
// The first text appears when the value has the wrong type, the second when the array form is too
// short, as in "invalid length 3, expected struct Sample with 6 elements".
constexpr JsonRecordShape SAMPLE_SHAPE{"struct Sample", "struct Sample with 6 elements", SAMPLE_MEMBERS};

// Members that may be missing are cleared first, so a Sample used twice keeps nothing of its
// earlier record; the required ones are overwritten by any read that succeeds. After a failure s
// may be partly filled, and the message is in the reader.
bool read_sample(JsonReader& r, Sample& s) {
  s.limit.reset();
  s.flag = false;
  s.counts.clear();
  return read_json_record(r, SAMPLE_SHAPE, [&](JsonReader& r, std::size_t member) {
    switch (member) {
      case 0: return r.read_string(s.name);
      case 1: return r.read_f64(s.value);
      case 2: {
        bool none = false;
        // A false return is a failure; whether a null was found is told by none. If it was not,
        // the value is still there for read_f64.
        if (!r.take_null(none)) return false;
        if (none) {
          s.limit.reset();
          return true;
        }
        double v = 0.0;
        if (!r.read_f64(v)) return false;
        s.limit = v;
        return true;
      }
      case 3:
        // Arrays with one or three elements are refused by read_json_fixed, so i stays 0 or 1 and
        // fits the pair.
        return read_json_fixed(r, 2, "an array of length 2",
                               [&](JsonReader& r, std::size_t i) { return r.read_f64(s.pair[i]); });
      case 4: return r.read_bool(s.flag);
      default:
        return read_json_list(r, [&](JsonReader& r) {
          std::uint64_t n = 0;
          // The bound is inclusive: 4294967295 passes and 4294967296 is refused. The last argument
          // is the type name shown in the message.
          if (!r.read_unsigned(n, 0xFFFFFFFFu, "u32")) return false;
          s.counts.push_back(n);
          return true;
        });
    }
  });
}

std::string read_error(std::string_view text) {
  JsonReader r = JsonReader::over_text(text);
  Sample s;
  // expect_end runs only after a good record, so the message is that of the first fault, and text
  // after the record counts as one.
  if (read_sample(r, s) && r.expect_end()) return "ok";
  return r.error_message();
}

// The object form takes members in any order, but names must match in letter case, so Name is
// skipped like any unknown member, along with all that is nested in extra.
TEST(JsonRecord, ObjectFormWithDefaultsAndSkippedMembers) {
  JsonReader r = JsonReader::over_text(
      R"({"pair":[1,2.5],"Name":"skipped","extra":{"deep":[[[{"x":null}]]]},"value":3,"name":"a\u00e9"})");
  Sample s;
  ASSERT_TRUE(read_sample(r, s)) << r.error_message();
  EXPECT_EQ(s.name, "a\xc3\xa9");
  EXPECT_EQ(s.value, 3.0);
  EXPECT_FALSE(s.limit);
  EXPECT_EQ(s.pair, (std::array<double, 2>{1.0, 2.5}));
  EXPECT_FALSE(s.flag);
  EXPECT_TRUE(s.counts.empty());
}

TEST(JsonRecord, ArrayFormMayLeaveOffDefaultsAtTheEnd) {
  // Elements go by position: null is value and 2 is limit. The four given end just before flag,
  // the first member with a default.
  JsonReader r = JsonReader::over_text(R"(["n", null, 2, [0, 0]])");
  Sample s;
  ASSERT_TRUE(read_sample(r, s)) << r.error_message();
  EXPECT_TRUE(std::isnan(s.value));
  EXPECT_EQ(s.limit, 2.0);

  JsonReader full = JsonReader::over_text(R"(["n", 1, null, [0, 0], true, [4, 5]])");
  ASSERT_TRUE(read_sample(full, s)) << full.error_message();
  EXPECT_TRUE(s.flag);
  EXPECT_EQ(s.counts, (std::vector<std::uint64_t>{4, 5}));
}

TEST(JsonRecord, EveryRefusalWithItsPosition) {
  // Missing members are noticed at the closing brace and the first in table order is named, so {}
  // reports name at column 2. A wrong scalar is reported at its last byte, a wrong array or object
  // at its opening bracket. Where u32 is expected, 1e3 is a wrong type although it is whole, while
  // -1 and 4294967296 are wrong values.
  const struct {
    const char* input;
    const char* message;
  } cases[] = {
      {"{}", "missing field `name` at line 1 column 2"},
      {"{\"name\":\"a\",\"pair\":[1,2]}", "missing field `value` at line 1 column 25"},
      {"{\"name\":\"a\",\"name\":\"a\"}", "duplicate field `name` at line 1 column 18"},
      // The repeat is refused at its key, before its (wrong) value is looked at.
      {"{\"name\":\"a\",\n\"name\" :5}", "duplicate field `name` at line 2 column 6"},
      {"[]", "invalid length 0, expected struct Sample with 6 elements at line 1 column 2"},
      {"[\"n\",1,null]", "invalid length 3, expected struct Sample with 6 elements at line 1 column 12"},
      {"[\"n\",1,null,[0,0],true,[],7]", "trailing characters at line 1 column 27"},
      {"[\"n\",1,null,[0,0],true,[],]", "trailing comma at line 1 column 27"},
      {"[\"n\",1,null,[0,0],true,[]", "EOF while parsing a list at line 1 column 25"},
      {"null", "invalid type: null, expected struct Sample at line 1 column 4"},
      {"true", "invalid type: boolean `true`, expected struct Sample at line 1 column 4"},
      {"12", "invalid type: integer `12`, expected struct Sample at line 1 column 2"},
      {"-1.5", "invalid type: floating point `-1.5`, expected struct Sample at line 1 column 4"},
      {"\"a\\\"b\"", "invalid type: string \"a\\\"b\", expected struct Sample at line 1 column 6"},
      {"{\"name\":5}", "invalid type: integer `5`, expected a string at line 1 column 9"},
      {"{\"name\":[]}", "invalid type: sequence, expected a string at line 1 column 9"},
      {"{\"name\":{}}", "invalid type: map, expected a string at line 1 column 9"},
      {"{\"value\":\"1\"}", "invalid type: string \"1\", expected f64 at line 1 column 12"},
      {"{\"value\":true}", "invalid type: boolean `true`, expected f64 at line 1 column 13"},
      {"{\"flag\":1}", "invalid type: integer `1`, expected a boolean at line 1 column 9"},
      {"{\"flag\":null}", "invalid type: null, expected a boolean at line 1 column 12"},
      {"{\"pair\":[1]}", "invalid length 1, expected an array of length 2 at line 1 column 11"},
      {"{\"pair\":[1,2,3]}", "trailing characters at line 1 column 14"},
      {"{\"pair\":null}", "invalid type: null, expected an array of length 2 at line 1 column 12"},
      {"{\"counts\":null}", "invalid type: null, expected a sequence at line 1 column 14"},
      {"{\"counts\":[1.0]}", "invalid type: floating point `1.0`, expected u32 at line 1 column 14"},
      {"{\"counts\":[1e3]}", "invalid type: floating point `1000.0`, expected u32 at line 1 column 14"},
      {"{\"counts\":[-1]}", "invalid value: integer `-1`, expected u32 at line 1 column 13"},
      {"{\"counts\":[4294967296]}", "invalid value: integer `4294967296`, expected u32 at line 1 column 21"},
      {"{\"counts\":[null]}", "invalid type: null, expected u32 at line 1 column 15"},
      {"{\"value\":1e999}", "number out of range at line 1 column 14"},
      {"{\"other\":[1,}", "expected value at line 1 column 13"},
      // Faults are found in the order of the text: a mistyped member before a missing one.
      {"{\"value\":\"x\"}", "invalid type: string \"x\", expected f64 at line 1 column 12"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_error(c.input), c.message) << c.input;
}

TEST(JsonRecord, BoundaryValuesOfUnsignedMembers) {
  JsonReader r = JsonReader::over_text("[0, 4294967295]");
  // a starts at 1, so a read that stored nothing could not pass for the expected 0.
  std::uint64_t a = 1, b = 0;
  bool has = false;
  ASSERT_TRUE(r.begin_array("a sequence"));
  ASSERT_TRUE(r.next_element(has) && has);
  ASSERT_TRUE(r.read_unsigned(a, 0xFFFFFFFFu, "u32"));
  ASSERT_TRUE(r.next_element(has) && has);
  ASSERT_TRUE(r.read_unsigned(b, 0xFFFFFFFFu, "u32"));
  EXPECT_EQ(a, 0u);
  EXPECT_EQ(b, 4294967295u);

  // This is 2^64, one more than the bound. It no longer fits an integer and is taken as a double,
  // so the refusal speaks of the type and not of the range.
  JsonReader big = JsonReader::over_text("18446744073709551616");
  std::uint64_t n = 0;
  EXPECT_FALSE(big.read_unsigned(n, ~std::uint64_t{0}, "u64"));
  EXPECT_EQ(big.error_message(),
            "invalid type: floating point `1.8446744073709552e+19`, expected u64 at line 1 column 20");
  JsonReader max = JsonReader::over_text("18446744073709551615");
  ASSERT_TRUE(max.read_unsigned(n, ~std::uint64_t{0}, "u64"));
  EXPECT_EQ(n, 18446744073709551615u);
}

TEST(JsonRecord, ThirtyTwoBitNumbersRoundFromTheirDigits) {
  // 1e39 is beyond the largest float, about 3.4e38, and gives infinity without an error, whereas
  // 1e999 read as f64 is refused as out of range.
  JsonReader r = JsonReader::over_text("[0.1, 250.75, 10, null, 1e39, -1e39]");
  float v[6] = {};
  bool has = false;
  ASSERT_TRUE(r.begin_array("a sequence"));
  for (float& x : v) {
    ASSERT_TRUE(r.next_element(has) && has);
    ASSERT_TRUE(r.read_f32(x)) << r.error_message();
  }
  EXPECT_EQ(v[0], 0.1f);
  EXPECT_EQ(v[1], 250.75f);
  EXPECT_EQ(v[2], 10.0f);
  EXPECT_TRUE(std::isnan(v[3]));
  EXPECT_EQ(v[4], std::numeric_limits<float>::infinity());
  EXPECT_EQ(v[5], -std::numeric_limits<float>::infinity());
}

TEST(JsonRecord, VariantsByNameOrOneMemberObject) {
  // read_variant answers with an index into this list, so its order decides the expected results:
  // Wet is 0 and Dry is 1.
  static constexpr std::string_view NAMES[] = {"Wet", "Dry"};
  // The object form holds exactly one member with a null value; a second one is refused at the
  // comma, byte 12, before its name is read.
  const struct {
    const char* input;
    const char* result;
  } cases[] = {
      {"\"Dry\"", "1"},
      {" { \"Wet\" : null } ", "0"},
      {"\"dry\"", "unknown variant `dry`, expected one of `Wet`, `Dry` at line 1 column 5"},
      {"{\"Moist\":null}", "unknown variant `Moist`, expected one of `Wet`, `Dry` at line 1 column 8"},
      {"null", "expected value at line 1 column 1"},
      {"1", "expected value at line 1 column 1"},
      {"[\"Wet\"]", "expected value at line 1 column 1"},
      {"{}", "expected value at line 1 column 2"},
      {"{1:null}", "key must be a string at line 1 column 2"},
      {"{\"Wet\" null}", "expected `:` at line 1 column 8"},
      {"{\"Wet\":1}", "invalid type: integer `1`, expected unit at line 1 column 8"},
      {"{\"Wet\":null,\"Dry\":null}", "expected value at line 1 column 12"},
      {"{\"Wet\":null", "EOF while parsing an object at line 1 column 11"},
      {"", "EOF while parsing a value at line 1 column 0"},
  };
  for (const auto& c : cases) {
    JsonReader r = JsonReader::over_text(c.input);
    // 99 is no index into NAMES, so a success that left it unset would show.
    std::size_t index = 99;
    const bool ok = r.read_variant(NAMES, index) && r.expect_end();
    EXPECT_EQ(ok ? std::to_string(index) : r.error_message(), c.result) << c.input;
  }
}

TEST(JsonRecord, NestingLimitHoldsInsideSkippedMembers) {
  // The record is level 1, so an unknown member's value may open 126 more.
  const std::string ok = "{\"x\":" + std::string(126, '[') + std::string(126, ']') +
                         ",\"name\":\"n\",\"value\":1,\"pair\":[1,2]}";
  EXPECT_EQ(read_error(ok), "ok");
  // One bracket more opens level 128 at byte 132, after the five bytes that precede the first
  // bracket.
  const std::string deep = "{\"x\":" + std::string(127, '[') + std::string(127, ']') + "}";
  EXPECT_EQ(read_error(deep), "recursion limit exceeded at line 1 column 132");
  // The brackets are left open, yet the nesting message is the one expected, as reading stops at
  // the limit long before the text ends.
  const std::string huge = "{\"x\":" + std::string(1'000'000, '[');
  EXPECT_EQ(read_error(huge), "recursion limit exceeded at line 1 column 132");
}

}  // namespace
}  // namespace quarvel
