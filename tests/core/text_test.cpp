/*
 * Pins the text helpers byte by byte: trimming and splitting, ASCII case folding, UTF-8 checking,
 * repair and encoding, number formatting and parsing, and CSV quoting. Most tests run a table of
 * inputs and exact results through one or two functions, with the edge cases among the rows.
 * Non-ASCII text is written as escaped bytes, so the expectations do not depend on the encoding of
 * the source.
 */
#include "core/text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>

#include "base/utf8.h"

namespace quarvel {
namespace {

TEST(TextTrim, RemovesUnicodeWhiteSpaceOnly) {
  EXPECT_EQ(trim("  MgO\t"), "MgO");
  // The literal is split because a hex escape takes in all hex digits that follow it: without the
  // break, the F of FeO would join \xA0.
  EXPECT_EQ(trim("\xC2\xA0" "FeO\xE3\x80\x80"), "FeO");  // no-break space, ideographic space
  EXPECT_EQ(trim("Fe O"), "Fe O");
  EXPECT_EQ(trim(" \r\n "), "");
  EXPECT_EQ(trim("\xE2\x80\x8B" "x"), "\xE2\x80\x8B" "x");  // zero-width space is not white space
}

TEST(TextSplit, WhiteSpaceRunsAndLines) {
  const auto pieces = split_whitespace("  10.0 20.0\t11.0 ");
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_EQ(pieces[2], "11.0");

  struct Case { std::string_view text; std::vector<std::string_view> lines; };
  // A line feed ends a line rather than separating two, so a final one adds no empty line: a\n\n
  // gives a and one empty line. A carriage return is dropped before a line feed and kept
  // elsewhere.
  const Case cases[] = {
      {"", {}},
      {"a\nb", {"a", "b"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\n\n", {"a", ""}},
      {"a\rb", {"a\rb"}},
      {"\n", {""}},
  };
  for (const auto& c : cases) EXPECT_EQ(split_lines(c.text), c.lines) << c.text;
}

TEST(TextCase, AsciiOnlyFolding) {
  EXPECT_TRUE(eq_ignore_ascii_case("FeOT", "feot"));
  EXPECT_FALSE(eq_ignore_ascii_case("FeO", "FeOT"));
  // The last bytes 0x89 and 0xA9 differ by 0x20, just like A and a, so folding that bit in all
  // bytes would wrongly match them.
  EXPECT_FALSE(eq_ignore_ascii_case("\xC3\x89", "\xC3\xA9"));  // É and é are not folded
}

TEST(TextUtf8, LossyDecodingReplacesMaximalSubparts) {
  EXPECT_EQ(utf8_lossy("abc"), "abc");
  EXPECT_EQ(utf8_lossy("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
  // A truncated three-byte sequence is one replacement, not two.
  EXPECT_EQ(utf8_lossy("\xE2\x82" "x"), "\xEF\xBF\xBD" "x");
  // A surrogate encoding is invalid byte by byte.
  EXPECT_EQ(utf8_lossy("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_TRUE(is_valid_utf8("\xC2\xB5m"));
  // An overlong form of the slash, which UTF-8 forbids although its bits would decode.
  EXPECT_FALSE(is_valid_utf8("\xC0\xAF"));
}

TEST(TextNumbers, FormatsAsMessagesWriteThem) {
  struct Case { double v; const char* plain; const char* exp; };
  const Case cases[] = {
      {0.0, "0", "0e0"},
      {1.0, "1", "1e0"},
      {0.15, "0.15", "1.5e-1"},
      {1e-7, "0.0000001", "1e-7"},
      {0.00000015, "0.00000015", "1.5e-7"},
      {-2500.0, "-2500", "-2.5e3"},
      {1e21, "1000000000000000000000", "1e21"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN", "NaN"},
      {-std::numeric_limits<double>::infinity(), "-inf", "-inf"},
  };
  // The plain form writes out all zeros and uses no exponent, even for 1e21 and 1e-7.
  for (const auto& c : cases) {
    EXPECT_EQ(fmt_plain(c.v), c.plain);
    EXPECT_EQ(fmt_exp(c.v), c.exp);
  }
  EXPECT_EQ(fmt_fixed(0.6, 6), "0.600000");
  EXPECT_EQ(fmt_fixed(23.2558139534, 6), "23.255814");
  EXPECT_EQ(fmt_signed_fixed(0.0, 2), "+0.00");
  EXPECT_EQ(fmt_signed_fixed(-1.234, 2), "-1.23");
  EXPECT_EQ(fmt_exp_fixed(0.00015, 2), "1.50e-4");
}

TEST(TextNumbers, ParsesTheStandardDecimalFormOnly) {
  EXPECT_EQ(parse_f64("1.5"), 1.5);
  EXPECT_EQ(parse_f64("-.5"), -0.5);
  EXPECT_EQ(parse_f64("5."), 5.0);
  EXPECT_EQ(parse_f64("+1E3"), 1000.0);
  // Overflow gives infinity and underflow gives 0 instead of a failed parse; 4.9e-324 is the
  // smallest positive double and must survive.
  EXPECT_EQ(parse_f64("1e400"), std::numeric_limits<double>::infinity());
  EXPECT_EQ(parse_f64("1e-400"), 0.0);
  EXPECT_EQ(parse_f64("4.9e-324"), 4.9e-324);
  EXPECT_EQ(parse_f64("-Infinity"), -std::numeric_limits<double>::infinity());
  EXPECT_TRUE(std::isnan(*parse_f64("NaN")));
  // The whole text must be a number: spaces, a comma, a lone point, an exponent without digits or
  // trailing letters make the parse fail.
  for (const char* bad : {"", ".", "1,5", " 1", "1 ", "e5", "1e", "0x10", "1.2.3", "--1", "infx"})
    EXPECT_FALSE(parse_f64(bad).has_value()) << bad;

  EXPECT_EQ(parse_u32("+42"), 42u);
  // The largest 32-bit value parses, and one more is refused instead of wrapping to 0.
  EXPECT_EQ(parse_u32("4294967295"), 4294967295u);
  EXPECT_FALSE(parse_u32("4294967296"));
  EXPECT_FALSE(parse_u32("-1"));
  EXPECT_FALSE(parse_u32("1.0"));
  EXPECT_FALSE(parse_u32(""));
}

TEST(TextUtf8, AppendEncodesScalarsAndReplacesTheRest) {
  // The first four rows need one to four bytes. For 0xB5 the upper bits go into 0xC2 and the lower
  // six into 0xB5.
  const std::pair<char32_t, std::string> cases[] = {
      {U'A', "A"},
      {0xB5, "\xC2\xB5"},
      {0x20AC, "\xE2\x82\xAC"},
      {0x1F600, "\xF0\x9F\x98\x80"},
      {0xD800, "\xEF\xBF\xBD"},      // a surrogate is not a scalar value
      {0x110000, "\xEF\xBF\xBD"},    // beyond Unicode
  };
  for (const auto& [cp, bytes] : cases) {
    std::string out;
    append_utf8(out, cp);
    EXPECT_EQ(out, bytes) << static_cast<std::uint32_t>(cp);
    EXPECT_TRUE(is_valid_utf8(out));
  }
}

TEST(Text, CsvQuoteDoublesQuotesAndKeepsTheRest) {
  struct Case { std::string text, quoted; };
  // Quotes are put around any text, even an empty one, so commas and line feeds need no change. An
  // inner quote is doubled, which turns a single quote mark into four.
  const Case cases[] = {
      {"", "\"\""},
      {"T1450", "\"T1450\""},
      {"a, b\nc", "\"a, b\nc\""},
      {"An60 \"core\"", "\"An60 \"\"core\"\"\""},
      {"\"", "\"\"\"\""},
      {"it's", "\"it's\""},
  };
  for (const auto& c : cases) EXPECT_EQ(csv_quote(c.text), c.quoted) << c.text;
}

}  // namespace
}  // namespace quarvel
