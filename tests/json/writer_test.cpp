/*
 * Pins the exact text that number formatting, string escaping and the JSON writer produce. The
 * number and string tests call the free functions directly, while the layout tests drive a writer
 * through matched begin and end calls and compare what it has written. One shared sequence of
 * calls runs in both layouts, so only blanks and line breaks may differ between the two results.
 */
#include "json/writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace quarvel {
namespace {

// Plain digits hold from 0.00001 up to 1e15, while 0.000001 and 1e16 already take an exponent.
// 9007199254740993 is 2^53 + 1, which a double cannot hold, so the literal itself rounds to
// 9007199254740992 before it is formatted.
TEST(JsonNumberText, SixtyFourBitLayout) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {1.0, "1.0"},
      {0.1, "0.1"},
      {20.0, "20.0"},
      {0.05, "0.05"},
      {0.00001, "0.00001"},
      {0.000001, "1e-6"},
      {2.5e-7, "2.5e-7"},
      {1e15, "1000000000000000.0"},
      {1e16, "1e+16"},
      {1.5e16, "1.5e+16"},
      {123456.789, "123456.789"},
      {-1.25, "-1.25"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {0.30000000000000004, "0.30000000000000004"},
      {9007199254740993.0, "9007199254740992.0"},
      {inf, "null"},
      {-inf, "null"},
      {std::nan(""), "null"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_f64(c.value), c.text) << c.text;
}

// The digits must come from the float itself: 0.1f widened to double would print as
// 0.10000000149011612. The switch to an exponent differs from 64 bits too, since 1e-6f stays plain
// and 1e13f does not.
TEST(JsonNumberText, ThirtyTwoBitUsesShortestFloatDigits) {
  const struct {
    float value;
    const char* text;
  } cases[] = {
      {0.1f, "0.1"},
      {250.75f, "250.75"},
      {10.0f, "10.0"},
      {1e-6f, "0.000001"},
      {1e-7f, "1e-7"},
      {1e12f, "1000000000000.0"},
      {1e13f, "1e+13"},
      {-0.0f, "-0.0"},
      {std::numeric_limits<float>::infinity(), "null"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_f32(c.value), c.text) << c.text;
}

TEST(JsonStringText, EscapesOnlyWhatJsonNeeds) {
  std::string out;
  // Byte 0x7f and the two UTF-8 bytes of the accented letter pass through as they are; control
  // bytes without a short escape take the four-digit form.
  append_json_string(out, "a\tb\nc\"d\\e/\x7f\x01\x08\x0c\r\x1f caf\xc3\xa9");
  EXPECT_EQ(out, "\"a\\tb\\nc\\\"d\\\\e/\x7f\\u0001\\b\\f\\r\\u001f caf\xc3\xa9\"");
}

void write_sample(JsonWriter& w) {
  w.begin_object();
  w.key("name");
  w.string("x");
  w.key("list");
  w.begin_array();
  w.f64(1.0);
  w.u64(2);
  w.end_array();
  w.key("empty");
  w.begin_array();
  w.end_array();
  w.key("obj");
  w.begin_object();
  w.end_object();
  w.key("inner");
  w.begin_object();
  w.key("flag");
  w.boolean(true);
  w.key("none");
  w.null();
  w.end_object();
  w.end_object();
}

TEST(JsonWriterLayout, CompactHasNoBlankAnywhere) {
  JsonWriter w;
  write_sample(w);
  EXPECT_EQ(w.text(), R"({"name":"x","list":[1.0,2],"empty":[],"obj":{},"inner":{"flag":true,"none":null}})");
}

TEST(JsonWriterLayout, PrettyIndentsTwoBlanksPerLevelWithoutFinalNewline) {
  JsonWriter w(JsonWriter::Layout::Pretty);
  write_sample(w);
  EXPECT_EQ(w.text(),
            "{\n"
            "  \"name\": \"x\",\n"
            "  \"list\": [\n"
            "    1.0,\n"
            "    2\n"
            "  ],\n"
            "  \"empty\": [],\n"
            "  \"obj\": {},\n"
            "  \"inner\": {\n"
            "    \"flag\": true,\n"
            "    \"none\": null\n"
            "  }\n"
            "}");
}

TEST(JsonWriterLayout, AppendsToACallersBuffer) {
  std::string buffer = "prefix:";
  JsonWriter w(JsonWriter::Layout::Compact, &buffer);
  w.begin_array();
  w.i64(-3);
  w.f32(0.1f);
  w.end_array();
  EXPECT_EQ(buffer, "prefix:[-3,0.1]");
}

TEST(JsonWriterLayout, PrettyIndentationHasNoDepthLimit) {
  JsonWriter w(JsonWriter::Layout::Pretty);
  for (int i = 0; i < 70; ++i) w.begin_array();
  w.boolean(true);
  for (int i = 0; i < 70; ++i) w.end_array();
  const std::string& text = w.text();
  // The value sits at depth 70, so 140 blanks precede it; its closing bracket belongs to depth 69,
  // hence 138.
  EXPECT_NE(text.find("\n" + std::string(140, ' ') + "true\n" + std::string(138, ' ') + "]"), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 6), "\n  ]\n]");
}

}  // namespace
}  // namespace quarvel
