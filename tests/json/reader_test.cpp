/*
 * Feeds JSON text to parse_json, parse_json_bytes and a bare JsonReader, and compares the
 * resulting tree or the complete error message with its position. Lines count from 1; the column
 * is the number of bytes read on the current line, so it is 0 right after a line break. The two
 * parse functions share one table of faults and differ on invalid UTF-8. skip_value passes over a
 * value and is held to the same messages and nesting limit.
 */
#include "json/reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "json/value.h"

namespace quarvel {
namespace {

std::string parse_error(std::string_view text) {
  const auto result = parse_json(text);
  return result.ok() ? std::string("ok") : result.error();
}

std::string parse_bytes_error(std::string_view bytes) {
  const auto result = parse_json_bytes(bytes);
  return result.ok() ? std::string("ok") : result.error();
}

TEST(JsonReaderSyntax, EveryFaultWithItsPosition) {
  const struct {
    std::string input;
    const char* message;
  } cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"  \n ", "EOF while parsing a value at line 2 column 1"},
      {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
      {"@", "expected value at line 1 column 1"},
      {"[1,2", "EOF while parsing a list at line 1 column 4"},
      {"[", "EOF while parsing a list at line 1 column 1"},
      {"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
      {"{\"a\":1,", "EOF while parsing a value at line 1 column 7"},
      {"\"abc", "EOF while parsing a string at line 1 column 4"},
      {"\"ab\\", "EOF while parsing a string at line 1 column 4"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"{\"a\"", "EOF while parsing an object at line 1 column 4"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
      {"tru", "EOF while parsing a value at line 1 column 3"},
      {"trux", "expected ident at line 1 column 4"},
      {"[nul1]", "expected ident at line 1 column 5"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"{,}", "key must be a string at line 1 column 2"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"{\"a\":1,}", "trailing comma at line 1 column 8"},
      {"1 2", "trailing characters at line 1 column 3"},
      {"{} x", "trailing characters at line 1 column 4"},
      {"01", "invalid number at line 1 column 2"},
      {"1.", "EOF while parsing a value at line 1 column 2"},
      {"1.x", "invalid number at line 1 column 3"},
      {"-", "EOF while parsing a value at line 1 column 1"},
      {"-x", "invalid number at line 1 column 2"},
      {"1e", "EOF while parsing a value at line 1 column 2"},
      {"1e+x", "invalid number at line 1 column 4"},
      {".5", "expected value at line 1 column 1"},
      {"NaN", "expected value at line 1 column 1"},
      {"Infinity", "expected value at line 1 column 1"},
      {"1e400", "number out of range at line 1 column 5"},
      {"[-1e400]", "number out of range at line 1 column 7"},
      {"\"\\x\"", "invalid escape at line 1 column 3"},
      {"\"\\u12G4\"", "invalid escape at line 1 column 7"},
      {"\"\\u12", "EOF while parsing a string at line 1 column 5"},
      {"\"\\ud800\"", "unexpected end of hex escape at line 1 column 8"},
      {"\"\\ud800\\n\"", "unexpected end of hex escape at line 1 column 9"},
      {"\"\\ud800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
      {"\"\\udc00\"", "lone leading surrogate in hex escape at line 1 column 7"},
      {"\"a\x01\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"\"a\nb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
      {"[\n  1,\n  x]", "expected value at line 3 column 3"},
      {"[\r\n1,\r\n]", "trailing comma at line 3 column 1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_error(c.input), c.message) << c.input;
    // Both reader types agree on everything that is valid UTF-8.
    EXPECT_EQ(parse_bytes_error(c.input), c.message) << c.input;
  }
}

TEST(JsonReaderSyntax, BlanksAroundEveryToken) {
  // Writing the tree back in compact form drops the blanks, so one text comparison covers
  // structure and values.
  const auto v = parse_json(" \t\r\n{ \"a\" : [ 1 , true , null ] , \"b\" : \"x\" } \n\r\t ");
  ASSERT_TRUE(v.ok()) << v.error();
  EXPECT_EQ(to_json_text(*v), R"({"a":[1,true,null],"b":"x"})");
}

TEST(JsonReaderStrings, EscapesDecode) {
  // The raw string hands the backslashes to the parser untouched. The pair d83d de00 joins to
  // U+1F600, in hex 10000 + f400 + 200, which is the four bytes f0 9f 98 80.
  const auto v = parse_json(R"(["\"\\\/\b\f\n\r\t", "\u00e9\u20ac", "\ud83d\ude00"])");
  ASSERT_TRUE(v.ok()) << v.error();
  const JsonArray& a = *v->as_array();
  EXPECT_EQ(*a[0].as_string(), "\"\\/\b\f\n\r\t");
  EXPECT_EQ(*a[1].as_string(), "\xc3\xa9\xe2\x82\xac");
  EXPECT_EQ(*a[2].as_string(), "\xf0\x9f\x98\x80");
}

TEST(JsonReaderStrings, OnlyTheBytesReaderChecksUtf8) {
  // The fault is reported at the closing quote, byte 11, and not at the bad byte 10, so a string
  // is judged once it has been read to its end.
  const std::string bad = "[\"ok\", \"a\xff\"]";
  EXPECT_EQ(parse_bytes_error(bad), "invalid unicode code point at line 1 column 11");
  EXPECT_EQ(parse_error(bad), "ok");
  // Keys are checked too; overlong forms and encoded surrogates are not UTF-8.
  EXPECT_EQ(parse_bytes_error("{\"\xc0\xaf\":1}"), "invalid unicode code point at line 1 column 5");
  // ed a0 80 would be the surrogate U+D800; c0 af above is a two-byte form of the slash, which
  // needs one byte.
  EXPECT_EQ(parse_bytes_error("\"\xed\xa0\x80\""), "invalid unicode code point at line 1 column 5");
  EXPECT_EQ(parse_bytes_error("\"caf\xc3\xa9 \xf0\x9f\x98\x80\""), "ok");
}

// Wraps the inner text in depth pairs of brackets, so a depth of 2 with no inner text gives [[]].
std::string nested(int depth, std::string_view inner = "") {
  return std::string(static_cast<std::size_t>(depth), '[') + std::string(inner) +
         std::string(static_cast<std::size_t>(depth), ']');
}

TEST(JsonReaderNesting, LimitIs127Levels) {
  EXPECT_EQ(parse_error(nested(127)), "ok");
  EXPECT_EQ(parse_error(nested(128)), "recursion limit exceeded at line 1 column 128");
  // The object takes one level, so its 127th array is level 128. That bracket is byte 132, after
  // the five bytes of the brace, the key and the colon.
  EXPECT_EQ(parse_error("{\"a\":" + nested(127) + "}"), "recursion limit exceeded at line 1 column 132");
}

TEST(JsonReaderNesting, VeryDeepInputIsRefusedWithoutExhaustingTheStack) {
  const std::string deep(2'000'000, '[');
  EXPECT_EQ(parse_error(deep), "recursion limit exceeded at line 1 column 128");
  JsonReader r = JsonReader::over_text(deep);
  EXPECT_FALSE(r.skip_value());
  EXPECT_EQ(r.error_message(), "recursion limit exceeded at line 1 column 128");
}

TEST(JsonReaderSkip, SkipsAnyWellFormedValueAndStopsRightAfterIt) {
  // Two traps are set here: the escaped quote must not end its string early, and the blank after
  // the object must stay unread, so that offset points at it.
  const std::string text = R"({"a":[1,-2.5e3,{"b":[[],{}]},"x\"y",true,false,null],"c":{}} ,7)";
  JsonReader r = JsonReader::over_text(text);
  ASSERT_TRUE(r.skip_value()) << r.error_message();
  EXPECT_EQ(text.substr(r.offset()), " ,7");
  EXPECT_EQ(r.depth(), 0);
}

// The skipped value is dropped but checked as strictly as a parsed one; inputs such as [1,] give
// the same message and column as in the table for parse_json.
TEST(JsonReaderSkip, SyntaxFaultsInsideSkippedValues) {
  const struct {
    const char* input;
    const char* message;
  } cases[] = {
      {"[1,]", "trailing comma at line 1 column 4"},
      {"{\"a\":1,}", "trailing comma at line 1 column 8"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"{3:1}", "key must be a string at line 1 column 2"},
      {"[{\"a\":tru}]", "expected ident at line 1 column 10"},
      {"[\"abc", "EOF while parsing a string at line 1 column 5"},
      {"[[1]", "EOF while parsing a list at line 1 column 4"},
      {"{\"a\":{}", "EOF while parsing an object at line 1 column 7"},
      {"[01]", "invalid number at line 1 column 3"},
      {"[\"\\q\"]", "invalid escape at line 1 column 4"},
  };
  for (const auto& c : cases) {
    JsonReader r = JsonReader::over_text(c.input);
    EXPECT_FALSE(r.skip_value()) << c.input;
    EXPECT_EQ(r.error_message(), c.message) << c.input;
  }
}

TEST(JsonValueTree, ParsesNumbersWithTheirKinds) {
  // An integer keeps its kind while it fits: 2^64 - 1 is unsigned, 2^64 turns into a double, and
  // -2^63 is a negative integer. -0 becomes a double because an integer zero has no sign, and a
  // point or exponent makes a double even of a whole value.
  const auto v = parse_json("[0, 18446744073709551615, 18446744073709551616, -9223372036854775808, -0, 2.0, 1e2]");
  ASSERT_TRUE(v.ok()) << v.error();
  const JsonArray& a = *v->as_array();
  EXPECT_EQ(a[0].as_u64(), 0u);
  EXPECT_EQ(a[1].as_u64(), 18446744073709551615u);
  EXPECT_FALSE(a[2].as_u64());
  EXPECT_DOUBLE_EQ(*a[2].as_f64(), 18446744073709551616.0);
  EXPECT_EQ(a[3].as_number()->kind, JsonNumber::Kind::Negative);
  EXPECT_TRUE(std::signbit(*a[4].as_f64()));
  EXPECT_FALSE(a[5].as_u64());
  EXPECT_EQ(*a[6].as_f64(), 100.0);
  // Whole doubles are written with a point or an exponent, so 2.0 does not come back as an
  // integer.
  EXPECT_EQ(to_json_text(*v), "[0,18446744073709551615,1.8446744073709552e+19,-9223372036854775808,-0.0,2.0,100.0]");
}

TEST(JsonValueTree, ObjectsKeepOrderAndFindTakesTheLastOfARepeatedName) {
  const auto v = parse_json(R"({"b":1,"a":{"x":[true]},"b":2})");
  ASSERT_TRUE(v.ok()) << v.error();
  // Both members named b stay in the tree and in the written text; find returns the later one.
  EXPECT_EQ(v->find("b")->as_u64(), 2u);
  EXPECT_EQ(v->find("a")->find("x")->as_array()->at(0).as_bool(), true);
  EXPECT_EQ(v->find("missing"), nullptr);
  // x is an array, and find on it gives a null pointer instead of failing.
  EXPECT_EQ(v->find("a")->find("x")->find("y"), nullptr);
  EXPECT_EQ(to_json_text(*v, JsonWriter::Layout::Pretty),
            "{\n  \"b\": 1,\n  \"a\": {\n    \"x\": [\n      true\n    ]\n  },\n  \"b\": 2\n}");
}

TEST(JsonValueTree, WrittenTextParsesBackToAnEqualTree) {
  const std::string text = R"({"s":"tab\there","n":[1.5,-3,7,0.1],"o":{"e":[],"f":{}},"z":null})";
  const auto v = parse_json(text);
  ASSERT_TRUE(v.ok()) << v.error();
  const auto again = parse_json(to_json_text(*v, JsonWriter::Layout::Pretty));
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(*v, *again);
  // The texts can match because the source is already in the writer's compact form; blanks in it
  // would be lost on the way.
  EXPECT_EQ(to_json_text(*again), text);
}

}  // namespace
}  // namespace quarvel
