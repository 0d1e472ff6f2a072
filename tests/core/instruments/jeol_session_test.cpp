/*
 * Checks how the text of .qnt session files becomes a list of spots. Lines are first cut into
 * tokens. The session parser then pairs each line of elem.qnt, which names the oxides, with the
 * line at the same place in wt.qnt, which holds their values and the total. The optional stg.qnt
 * and summary.qnt texts add group, sample, stage position, comment and time, matched by point
 * number. One test reads the demo session from disk; the others use short inline texts whose odd
 * lines can be traced one by one.
 */
#include "core/instruments/jeol_session.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

namespace quarvel {
namespace {

std::string read_fixture(const std::string& relative) {
  // Binary mode keeps carriage returns that some platforms would translate. A path that cannot be
  // opened yields an empty string, so a missing fixture shows up as failed expectations later, not
  // as a read error.
  std::ifstream in(std::string(QUARVEL_TEST_DATA_DIR) + "/" + relative, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

TEST(SplitQntLine, TokensAndQuotes) {
  struct Case {
    std::string line;
    std::vector<std::string> tokens;
  };
  // A quoted run of blanks becomes an empty token and is not dropped, so the fields after it keep
  // their positions. A closing quote ends the token, even with no space behind it. Some literals
  // are split in two because a hex escape takes in every hex digit that follows: without the
  // split, the b after \xA0 would become part of the escape.
  const std::vector<Case> cases = {
      {"    1 \"DEMO\" \"DEMO_0001_QNT\"     1   10.2123", {"1", "DEMO", "DEMO_0001_QNT", "1", "10.2123"}},
      {"1 \"   \" 2", {"1", "", "2"}},
      {"\"ol crack\"", {"ol crack"}},
      {"a\"b c\"d", {"ab c", "d"}},       // a quote continues the token collected so far
      {"x \"open  quote", {"x", "open  quote"}},  // an open quote at the end still emits
      {"", {}},
      {"\t a\xC2\xA0" "b\xE3\x80\x80" "c ", {"a", "b", "c"}},  // no-break and ideographic spaces
      {"caf\xC3\xA9 \xE2\x82\xAC", {"caf\xC3\xA9", "\xE2\x82\xAC"}},
  };
  for (const Case& c : cases) EXPECT_EQ(split_qnt_line(c.line), c.tokens) << c.line;
}

TEST(ParseQntSession, DemoSessionFilesGiveTwentyFiveSpots) {
  const std::string dir = "session_demo/DEMO_0001_QNT/";
  const std::string elem = read_fixture(dir + "elem.qnt"), wt = read_fixture(dir + "wt.qnt");
  const std::string stg = read_fixture(dir + "stg.qnt"), summary = read_fixture(dir + "summary.qnt");
  const auto spots = parse_qnt_session(elem, wt, stg, summary, "demo_session/DEMO_0001_QNT");
  // An assertion, not an expectation: the lines below index up to spots[24] and must not run on a
  // shorter list.
  ASSERT_EQ(spots.size(), 25u);

  const Spot& first = spots[0];
  EXPECT_EQ(first.group, "DEMO");
  EXPECT_EQ(first.sample, "DEMO_0001_QNT");
  EXPECT_EQ(first.no, 1u);
  ASSERT_EQ(first.oxides.size(), 12u);
  // Oxides keep the order of elem.qnt, and a measured zero stays in the list. Exact comparison
  // works because the parsed decimal text and the literal round to the same double.
  EXPECT_EQ(first.oxides[0], (OxidePair{"Na2O", 0.0}));
  EXPECT_EQ(first.oxides[1], (OxidePair{"MgO", 44.67137}));
  EXPECT_EQ(first.oxides[3], (OxidePair{"SiO2", 39.87441}));
  EXPECT_EQ(first.oxides[9], (OxidePair{"FeO", 14.05154}));
  EXPECT_EQ(first.oxides[10], (OxidePair{"NiO", 0.24465}));
  EXPECT_EQ(first.oxides[11], (OxidePair{"P2O5", 0.0}));
  EXPECT_EQ(first.total, 99.3417);
  EXPECT_EQ(first.comment, "ol");
  ASSERT_TRUE(first.stage.has_value());
  EXPECT_EQ(*first.stage, (std::array<double, 3>{10.2123, 19.8641, 11.0}));
  EXPECT_EQ(first.time, "2026/01/15 10:01:00");
  EXPECT_EQ(first.source, "demo_session/DEMO_0001_QNT");

  EXPECT_EQ(spots[7].comment, "ol crack");
  EXPECT_EQ(spots[24].comment, "ol rim?");
  EXPECT_EQ(spots[24].no, 25u);
  EXPECT_EQ(spots[24].time, "2026/01/15 10:25:00");
}

TEST(ParseQntSession, LineEndingsDoNotMatter) {
  // A carriage return left on a line would stick to its last token and give "MgO\r" as a name or
  // "85\r" as the total.
  const std::string elem = "1 2 SiO2 MgO\r\n2 2 SiO2 MgO\r\n";
  const std::string wt = "1 2 40 45 85\r\n2 2 41 44 85\r\n";
  const auto crlf = parse_qnt_session(elem, wt, std::nullopt, std::nullopt, "s");
  // The elem text has no newline at its end and the wt text has one, so neither a lost last line
  // nor an extra empty one goes unnoticed.
  const auto lf = parse_qnt_session("1 2 SiO2 MgO\n2 2 SiO2 MgO", "1 2 40 45 85\n2 2 41 44 85\n",
                                    std::nullopt, std::nullopt, "s");
  ASSERT_EQ(crlf.size(), 2u);
  EXPECT_EQ(crlf, lf);
}

TEST(ParseQntSession, MalformedPairsAreSkippedNotRealigned) {
  // A header line only in elem.qnt shifts every later pair: labels differ, nothing is read.
  EXPECT_TRUE(parse_qnt_session("header\n1 2 SiO2 MgO\n2 2 SiO2 MgO\n", "1 2 40 45 85\n2 2 41 44 85\n",
                                std::nullopt, std::nullopt, "s")
                  .empty());

  // Each line starts with the point label and the number of oxides n, followed by n names. Of the
  // eight lines paired with wt below, four give a spot: 1, 01, 6 and the oversized label.
  const std::string elem =
      "1 2 SiO2 MgO\n"
      "2 12 SiO2 MgO\n"        // count larger than the names given
      "3 x SiO2 MgO\n"         // count not a number
      "4 2 SiO2 MgO\n"         // wt line lacks the total
      "01 2 SiO2 MgO\n"        // label 01 reads as point 1
      "6 0\n"                  // count 0: a spot without oxides
      "7 2 SiO2 MgO\n"
      "99999999999 1 SiO2\n";  // label beyond 32 bits: point number 0
  // After label and count come n values and then the total, so "1 2 40 45 85" means 40, 45 and
  // total 85. An unreadable value or total becomes NaN and the spot stays, while a line too short
  // to hold the total loses its spot. Tokens after the total are ignored, as in the 99999999999
  // line, where value and total are both 50.
  const std::string wt =
      "1 2 40 n/a 85\n"
      "2 12 1 2 3\n"
      "3 2 1 2 3\n"
      "4 2 40 45\n"
      "01 2 40 45 ninety\n"
      "6 0 0\n"
      "8 2 40 45 85\n"
      "99999999999 1 50 50 extra tokens\n"
      "9 2 1 1 2\n";  // wt.qnt longer than elem.qnt: ignored
  const auto spots = parse_qnt_session(elem, wt, std::nullopt, std::nullopt, "src");
  ASSERT_EQ(spots.size(), 4u);
  EXPECT_EQ(spots[0].no, 1u);
  EXPECT_EQ(spots[0].oxides[0], (OxidePair{"SiO2", 40.0}));
  // NaN is unequal even to itself, so an equality check could never pass here.
  EXPECT_TRUE(std::isnan(spots[0].oxides[1].second));
  EXPECT_EQ(spots[0].total, 85.0);
  EXPECT_EQ(spots[1].no, 1u);
  EXPECT_TRUE(std::isnan(spots[1].total));
  EXPECT_EQ(spots[2].no, 6u);
  EXPECT_TRUE(spots[2].oxides.empty());
  EXPECT_EQ(spots[2].total, 0.0);
  EXPECT_EQ(spots[3].no, 0u);
  EXPECT_EQ(spots[3].total, 50.0);
  // Without stg and summary texts these fields keep their empty defaults; only the source comes
  // from the caller.
  for (const Spot& s : spots) {
    EXPECT_TRUE(s.group.empty() && s.sample.empty() && s.comment.empty() && s.time.empty());
    EXPECT_FALSE(s.stage.has_value());
    EXPECT_EQ(s.source, "src");
  }
}

TEST(ParseQntSession, StageAndSummaryLinesUpdateFirstMatchingSpotOnly) {
  // Three spots end up with point number 1: both lines labelled 1 and the one labelled 01. That
  // shows whether a later line updates one spot or all of them.
  const std::string elem = "1 1 SiO2\n1 1 SiO2\n2 1 SiO2\n01 1 SiO2\n";
  const std::string wt = "1 1 40 40\n1 1 41 41\n2 1 42 42\n01 1 43 43\n";
  // The last line for point 2 has too few tokens and must be ignored; otherwise it would replace
  // G2 and S2 with "short" and "line".
  const std::string stg =
      "1 \"G\" \"S\" 1 1.5 2.5 3.5 0 0\n"
      "2 \"G2\" \"S2\" 2 - 2.5 3.5\n"    // lone minus as X: group and sample still set
      "01 \"X\" \"Y\" 1 1 1 1\n"          // label 01 never matches (decimal text is 1)
      "3 \"G3\" \"S3\" 3 1 1 1\n"         // no such point
      "2 \"short\" \"line\"\n";
  // Date and time are two tokens, joined again with one space. The third line is too short to be
  // used, so point 1 keeps "ol crack". The quoted blanks of point 2 give an empty comment, but its
  // time is still set.
  const std::string summary =
      "1 \"ol crack\" 99 1 2 3 2026/01/15 10:01:00\n"
      "2 \"   \" 99 1 2 3 2026/01/16 11:00:00\n"
      "1 \"too\" \"short\" 2026/01/15 10:01:00\n";
  const auto spots = parse_qnt_session(elem, wt, stg, summary, "s");
  ASSERT_EQ(spots.size(), 4u);
  EXPECT_EQ(spots[0].group, "G");
  EXPECT_EQ(spots[0].sample, "S");
  EXPECT_EQ(*spots[0].stage, (std::array<double, 3>{1.5, 2.5, 3.5}));
  EXPECT_EQ(spots[0].comment, "ol crack");
  EXPECT_EQ(spots[0].time, "2026/01/15 10:01:00");
  EXPECT_TRUE(spots[1].group.empty());  // second analysis with the same number
  EXPECT_EQ(spots[2].group, "G2");
  EXPECT_EQ(spots[2].sample, "S2");
  EXPECT_FALSE(spots[2].stage.has_value());
  EXPECT_EQ(spots[2].comment, "");
  EXPECT_EQ(spots[2].time, "2026/01/16 11:00:00");
  EXPECT_TRUE(spots[3].group.empty());
}

}  // namespace
}  // namespace quarvel
