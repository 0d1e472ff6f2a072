// Hand-edited project files: every fault is refused with its message and the
// position where the reader stood, and what is merely unusual is read as it is.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "document/doc_json.h"
#include "document/project_json.h"
#include "json/reader.h"

namespace quarvel {
namespace {

// Fourteen distinct numbers, the length that composition arrays must have. Cases that need a fault
// of length write a shorter array by hand, such as [1,2] for "invalid length 2, expected an array
// of length 14".
const std::string C14 = "[1,2,3,4,5,6,7,8,9,10,11,12,13,14]";
// A complete phase in object form. It goes inside phase entries, and the reader test at the end of
// the file parses it alone, so it has no blanks around it.
const std::string PHASE = R"({"name":"Glass","comp":)" + C14 + R"(,"active":true,"restore":false,"k_override":null})";
// A spot in object form with its nine members. Cases derive their faults from it with edit(), so a
// fragment they replace, such as "no":1 or "total":99.5, must stay unique in this text.
const std::string SPOT = R"({"group":"G","sample":"S","no":1,"oxides":[["SiO2",51.5]],"total":99.5,"comment":"",)"
                         R"("stage":[10.0,20.0,11.0],"time":"t","source":"src"})";
// An image in object form without reverse_rotation and ignore_rotation. It still reads, and both
// flags are then false, so a fault placed in it is the first thing the reader refuses.
const std::string IMAGE = R"({"path":"p","name":"n","mag":200,"pixel_um":0.5,"rotation":0,"stage":[1.5,2.5],)"
                          R"("full":[1280,960],"signal":"COMPO","time":"t","links":[],"flip_x":false,"flip_y":false})";
// The same image in positional form, deliberately left without its closing bracket so that a case
// can close it, cut it or lengthen it. Twelve of the fourteen elements are enough to read. Cutting
// the last six characters removes ",false" and leaves eleven, which is refused; adding three more
// makes fifteen, and the fifteenth is refused as trailing characters.
const std::string IMAGE_ARRAY_12 = R"(["p","n",200,0.5,0,[1.5,2.5],[1280,960],"COMPO","t",[],false,false)";

// The tail lands just before the closing brace, so it must begin with a comma or be empty. Cases
// use it to add sd or minor, or to repeat a member that is already there.
std::string entry_with(const std::string& tail) {
  return R"({"phase":)" + PHASE + R"(,"choice":"c","domain":"d","spots":[],"spot_ids":[])" + tail + "}";
}
// The spot may be any JSON text, not just an object: cases pass a positional array or a bare 5 to
// see the reader refuse or accept it inside an otherwise valid row.
std::string row_with(const std::string& spot) {
  return R"({"spot":)" + spot + R"(,"phase":"Unidentified","population":"","include":false,"reason":""})";
}

std::string base_text() {
  Doc doc;
  doc.project = default_project();
  return doc_to_json(doc);
}

// Replaces the single occurrence of `from` (it must occur exactly once).
std::string edit(std::string text, const std::string& from, const std::string& to) {
  // If the fragment is absent, at is npos and at + 1 wraps to 0, so the second search also finds
  // nothing and just the first expectation fails.
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  // Searching from at + 1 rather than past the match also catches overlapping repeats. A repeated
  // fragment would leave it unclear which member a case changes.
  EXPECT_EQ(text.find(from, at + 1), std::string::npos) << "not unique: " << from;
  // EXPECT does not leave the function, and replace() at npos would throw, so a missing fragment
  // returns the text unedited after the failure is recorded.
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// The two UTF-8 bytes of the section sign written in the edits. The sign must not occur in the
// base document, because the first occurrence found is taken as the position.
constexpr std::string_view MARK = "\xc2\xa7";  // the reader stands right before this mark

// One refused document: the edits that produce it, applied in order, and the message without its
// position. One of the edits has to carry the mark, or expect_fault stops before reading anything.
struct Fault {
  std::vector<std::pair<std::string, std::string>> edits;
  std::string message;
};

// The base document with the edits made; the mark's place gives the column.
void expect_fault(const Fault& f) {
  std::string text = base_text();
  // Each edit sees the result of those before it, so its fragment must be unique in the text as
  // changed so far, not just in the base document.
  for (const auto& [from, to] : f.edits) text = edit(text, from, to);
  const std::size_t mark = text.find(MARK);
  ASSERT_NE(mark, std::string::npos) << f.message;
  // The mark has to go before the text is read. Removing it leaves everything in front of it in
  // place, so its old offset still counts the bytes up to the fault.
  text.erase(mark, MARK.size());
  // The offset is the number of bytes before the mark, which equals the one-based column of the
  // last byte before it. For "melt":-1 with the mark behind it, that is the column of the digit 1.
  const std::string expected = f.message + " at line 1 column " + std::to_string(mark);
  const auto from_text = doc_from_json_str(text);
  ASSERT_FALSE(from_text.ok()) << text;
  EXPECT_EQ(from_text.error(), expected) << text;
  // The text and the byte entry points must agree on both message and position, so each fault runs
  // through both.
  const auto from_bytes = doc_from_json_bytes(text);
  ASSERT_FALSE(from_bytes.ok()) << text;
  EXPECT_EQ(from_bytes.error(), expected) << text;
}

// The counterpart of expect_fault for edits that must still read. On failure it records the error
// and returns an empty Doc, so the caller's checks run on a valid object instead of on a failed
// result.
Doc read_edited(const std::vector<std::pair<std::string, std::string>>& edits) {
  std::string text = base_text();
  for (const auto& [from, to] : edits) text = edit(text, from, to);
  auto doc = doc_from_json_str(text);
  EXPECT_TRUE(doc.ok()) << doc.error() << "\n" << text;
  return doc.ok() ? *doc : Doc{};
}

// Positions follow a pattern: a mistyped scalar is reported after its last byte, a missing member
// after the closing brace of its object, a short array after its closing bracket, and a surplus
// element after that element's first byte, as in t§rue.
TEST(DocFaults, ProjectRecordFaults) {
  // Variant names are matched with their exact case, so "single" gives this list. A value that is
  // neither a string nor an object, such as 5, gives "expected value" instead.
  const std::string geometry_names = "one of `Single`, `Bilayer`, `SandwichABA`, `SandwichABC`";
  const std::string fit_names = "one of `Wet`, `Dry`, `SelectedRaw`, `SelectedNorm`, `ClosedFe`";
  // Several rows put a faulty value before an opening brace and add "x":{ behind it, so the
  // original members continue under an unknown name and the text stays well formed. Integers fail
  // in two ways: -1 is an invalid value, while 1.0 is an invalid type. 18446744073709551616 is one
  // more than a u64 holds, so it is read as a floating point number and reported as one.
  const Fault faults[] = {
      {{{"\"melt\":null", "\"melt\":-1§"}}, "invalid value: integer `-1`, expected usize"},
      {{{"\"melt\":null", "\"melt\":1.0§"}}, "invalid type: floating point `1.0`, expected usize"},
      {{{"\"seed\":20261202", "\"seed\":18446744073709551616§"}},
       "invalid type: floating point `1.8446744073709552e+19`, expected u64"},
      {{{"\"seed\":20261202", "\"seed\":5.0§"}}, "invalid type: floating point `5.0`, expected u64"},
      {{{"\"seed\":20261202", "\"seed\":2.5§"}}, "invalid type: floating point `2.5`, expected u64"},
      {{{"\"seed\":20261202", "\"seed\":-1§"}}, "invalid value: integer `-1`, expected u64"},
      {{{"\"seed\":20261202", "\"seed\":1,\"seed\"§:\"text\""}}, "duplicate field `seed`"},
      {{{"\"draws\":2000", "\"draws\":null§"}}, "invalid type: null, expected usize"},
      {{{"\"joint_tol\":0.05", "\"joint_tol\":1e400§"}}, "number out of range"},
      {{{"\"joint_tol\":0.05", "\"joint_tol\":\"0.05\"§"}}, "invalid type: string \"0.05\", expected f64"},
      {{{"\"software\":", "\"Software\":"}, {"\"mc_single\":false}", "\"mc_single\":false}§"}},
       "missing field `software`"},
      {{{"\"mc_single\":false", "\"mc_single\":0§"}}, "invalid type: integer `0`, expected a boolean"},
      {{{"\"run_id\":\"\",", ""}, {"\"notes\":\"\"}", "\"notes\":\"\"}§"}}, "missing field `run_id`"},
      {{{"\"meta\":{", "\"meta\":[]§,\"x\":{"}}, "invalid length 0, expected struct Meta with 8 elements"},
      {{{"\"meta\":{", "\"meta\":\"x\"§,\"x\":{"}}, "invalid type: string \"x\", expected struct Meta"},
      {{{"\"geometry\":\"Single\"", "\"geometry\":\"single\"§"}}, "unknown variant `single`, expected " + geometry_names},
      {{{"\"geometry\":\"Single\"", "\"geometry\":\"Sandwich\"§"}},
       "unknown variant `Sandwich`, expected " + geometry_names},
      {{{"\"geometry\":\"Single\"", "\"geometry\":5§"}}, "expected value"},
      {{{"\"source\":\"Dry\"", "\"source\":\"wet\"§"}}, "unknown variant `wet`, expected " + fit_names},
      {{{"\"source\":\"Dry\"", "\"source\":n§ull"}}, "expected value"},
      {{{"\"masses\":[1.0,1.0,1.0]", "\"masses\":[1.0,1.0]§"}}, "invalid length 2, expected an array of length 3"},
      {{{"\"masses\":[1.0,1.0,1.0]", "\"masses\":[1.0,1.0,1.0,4§]"}}, "trailing characters"},
      {{{"\"masses\":[1.0,1.0,1.0]", "\"masses\":1.0§"}}, "invalid type: floating point `1.0`, expected an array of length 3"},
      {{{"\"full\":[true,", "\"full\":[1§,"}}, "invalid type: integer `1`, expected a boolean"},
      {{{"\"full\":[true,", "\"full\":["}, {"false,false],\"subset\"", "false,false]§,\"subset\""}},
       "invalid length 13, expected an array of length 14"},
      {{{"false,false],\"subset\"", "false,false,t§rue],\"subset\""}}, "trailing characters"},
      {{{"\"extra\":[]", "\"extra\":null§"}}, "invalid type: null, expected a sequence"},
      {{{"\"extra\":[]", "\"extra\":[{\"name\":\"NiO\",\"fit\":true}§]"}}, "missing field `scale`"},
      {{{"\"extra\":[]", "\"extra\":[[\"NiO\",true]§]"}}, "invalid length 2, expected struct Extra with 3 elements"},
      {{{"\"phases\":[]", "\"phases\":{§}"}}, "invalid type: map, expected a sequence"},
      {{{"\"phases\":[]", "\"phases\":[" + entry_with(R"(,"sd":null,"minor":[["CrO",0.3,0.1]§]})") + "]"}},
       "invalid length 3, expected a tuple of size 4"},
      {{{"\"phases\":[]", "\"phases\":[" + entry_with(R"(,"minor":[{§"name":"CrO"}])") + "]"}},
       "invalid type: map, expected a tuple of size 4"},
      {{{"\"phases\":[]", "\"phases\":[" + entry_with(R"(,"minor":[["CrO",0.3,null,2.0§]])") + "]"}},
       "invalid type: floating point `2.0`, expected usize"},
      {{{"\"phases\":[]", "\"phases\":[" + entry_with(R"(,"sd":[1,2]§)") + "]"}},
       "invalid length 2, expected an array of length 14"},
      {{{"\"phases\":[]", "\"phases\":[[" + PHASE + ",\"c\",\"d\",[],[]]§]"}},
       "invalid length 5, expected struct PhaseEntry with 7 elements"},
      {{{"\"phases\":[]", "\"phases\":[[[\"Glass\"," + C14 + ",true,false]§,\"c\",\"d\",[],[],null]]"}},
       "invalid length 4, expected struct Phase with 5 elements"},
      {{{"\"phases\":[]", "\"phases\":[[\"Glass\"§]]"}}, "invalid type: string \"Glass\", expected struct Phase"},
      {{{"\"phases\":[]", "\"phases\":[" + entry_with(R"(,"spots"§:[])") + "]"}}, "duplicate field `spots`"},
      {{{"\"phases\":[]",
         "\"phases\":[" + edit(entry_with(""), "\"spots\":[]", "\"spots\":[[1,2,3,4,5,6,7,8,9,10,11,12,13]§]") + "]"}},
       "invalid length 13, expected an array of length 14"},
      {{{"\"materials\":[", "\"materials\":[[\"A\"]§,"}}, "invalid length 1, expected struct Material with 4 elements"},
      {{{"\"materials\":[", "\"materials\":[[\"A\"," + C14 + ",[[\"NiO\"]§]],"}},
       "invalid length 1, expected a tuple of size 2"},
      {{{"\"materials\":[", "\"materials\":[[\"A\"," + C14 + ",[\"NiO\"§,0.2]],"}},
       "invalid type: string \"NiO\", expected a tuple of size 2"},
      {{{"\"materials\":[", "\"materials\":[[\"A\",[1,2]§],"}}, "invalid length 2, expected an array of length 14"},
      {{{"\"charge\":{", "\"charge\":[\"Single\",[],[1,1,1]]§,\"x\":{"}},
       "invalid length 3, expected struct Charge with 5 elements"},
      {{{"\"project\":{", "\"project\":[\"x\"]§,\"x\":{"}}, "invalid length 1, expected struct Project with 12 elements"},
  };
  // A fatal assertion inside expect_fault returns from that function alone, so the remaining
  // faults are still tried.
  for (const Fault& f : faults) expect_fault(f);
}

TEST(DocFaults, AnalysisAndImageRecordFaults) {
  // Builds the edit that replaces the document's empty spots list with a single row around the
  // given spot text.
  auto spots = [](const std::string& spot) { return std::pair<std::string, std::string>{"\"spots\":[]", "\"spots\":[" + row_with(spot) + "]"}; };
  // Unlike the spots helper, this takes the whole list with its brackets, so a case can also put
  // null where the list belongs.
  auto images = [](const std::string& list) { return std::pair<std::string, std::string>{"\"images\":[]", "\"images\":" + list}; };
  // 4294967296 is one above the u32 range but still an integer, so it is an invalid value, whereas
  // 3.0 is an invalid type even though it is whole. The same rule holds inside nested records, as
  // the link number 7.0 shows. A positional spot with eight elements lacks its source and is
  // refused by length, where the object form would name the missing member.
  const Fault faults[] = {
      {{spots(edit(SPOT, "[10.0,20.0,11.0]", "[10.0,20.0]§"))}, "invalid length 2, expected an array of length 3"},
      {{spots(edit(SPOT, "\"no\":1", "\"no\":4294967296§"))}, "invalid value: integer `4294967296`, expected u32"},
      {{spots(edit(SPOT, "\"no\":1", "\"no\":-1§"))}, "invalid value: integer `-1`, expected u32"},
      {{spots(edit(SPOT, "\"no\":1", "\"no\":3.0§"))}, "invalid type: floating point `3.0`, expected u32"},
      {{spots(edit(SPOT, "[\"SiO2\",51.5]", "[\"SiO2\"]§"))}, "invalid length 1, expected a tuple of size 2"},
      {{spots(edit(SPOT, "[\"SiO2\",51.5]", "[]§"))}, "invalid length 0, expected a tuple of size 2"},
      {{spots(edit(SPOT, "[\"SiO2\",51.5]", "[\"SiO2\",51.5,1§]"))}, "trailing characters"},
      {{spots(edit(SPOT, "[\"SiO2\",51.5]", "[\"SiO2\",\"x\"§]"))}, "invalid type: string \"x\", expected f64"},
      {{spots(edit(edit(SPOT, "\"total\":99.5,", ""), "\"source\":\"src\"}", "\"source\":\"src\"}§"))},
       "missing field `total`"},
      {{spots("[\"G\",\"S\",1,[],99.5,\"\",null,\"t\"]§")}, "invalid length 8, expected struct Spot with 9 elements"},
      {{spots("5§")}, "invalid type: integer `5`, expected struct Spot"},
      {{{"\"spots\":[]", "\"spots\":[[" + SPOT + ",\"Unidentified\",\"\",false]§]"}},
       "invalid length 4, expected struct SpotRow with 5 elements"},
      {{{"\"spots\":[]", "\"spots\":[" + edit(row_with(SPOT), "\"include\":false", "\"include\":\"no\"§") + "]"}},
       "invalid type: string \"no\", expected a boolean"},
      {{images("[" + IMAGE_ARRAY_12.substr(0, IMAGE_ARRAY_12.size() - 6) + "]§]")},
       "invalid length 11, expected struct Image with 14 elements"},
      {{images("[" + IMAGE_ARRAY_12 + ",true,false,t§rue]]")}, "trailing characters"},
      {{images("[" + edit(edit(IMAGE, "\"links\":[],", ""), "\"flip_y\":false}", "\"flip_y\":false}§") + "]")},
       "missing field `links`"},
      {{images("[" + edit(IMAGE, "\"stage\":[1.5,2.5]", "\"stage\":[1.5,2.5,3§]") + "]")}, "trailing characters"},
      {{images("[" + edit(IMAGE, "\"links\":[]", "\"links\":[{\"group\":\"\",\"sample\":\"S\",\"no\":7.0§}]") + "]")},
       "invalid type: floating point `7.0`, expected u32"},
      {{images("[" + edit(IMAGE, "\"links\":[]", "\"links\":[[\"\",\"S\",7,[0]§]]") + "]")},
       "invalid length 1, expected an array of length 2"},
      {{images("null§")}, "invalid type: null, expected a sequence"},
      {{{"\"decisions\":[]", "\"decisions\":[{\"spot\":\"s\",\"image\":\"i\",\"image\"§:\"i\"}]"}},
       "duplicate field `image`"},
      {{{"\"decisions\":[]", "\"decisions\":[{\"image\":\"i\",\"confirmed\":true}§]"}}, "missing field `spot`"},
      {{{"\"rulers\":[]", "\"rulers\":null§"}}, "invalid type: null, expected a sequence"},
      {{{"\"rulers\":[]", "\"rulers\":[{\"image\":\"i\",\"a\":[1,\"x\"§],\"b\":[0,0]}]"}},
       "invalid type: string \"x\", expected f32"},
      {{{"\"rulers\":[]", "\"rulers\":[[\"i\",[1,2]]§]"}}, "invalid length 2, expected struct Ruler with 3 elements"},
      {{{"\"standards\":[]", "\"standards\":[{\"name\":\"S\",\"reference\":[1,2,3,4,5,6,7,8,9,10,11,12,13]§}]"}},
       "invalid length 13, expected an array of length 14"},
      {{{"\"standards\":[]", "\"standards\":[[\"S\"]§]"}}, "invalid length 1, expected struct Standard with 2 elements"},
  };
  for (const Fault& f : faults) expect_fault(f);
}

// These texts are broken at the outermost level, so they are written out whole rather than derived
// by edits, and their columns are computed from the length of the project text.
TEST(DocFaults, DocumentEnvelope) {
  const std::string project = project_to_json(default_project());
  const struct {
    std::string text;
    std::string message;
  } cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {" \n\t\r ", "EOF while parsing a value at line 2 column 3"},
      {"{}", "missing field `project` at line 1 column 2"},
      {"{\"project\":" + project + "}", "missing field `spots` at line 1 column " + std::to_string(12 + project.size())},
      {"{\"Project\":" + project + ",\"spots\":[]}",
       "missing field `project` at line 1 column " + std::to_string(23 + project.size())},
      {"{\"project\":{}}", "missing field `software` at line 1 column 13"},
      {"[]", "invalid length 0, expected struct Doc with 6 elements at line 1 column 2"},
      {"[" + project + "]", "invalid length 1, expected struct Doc with 6 elements at line 1 column " +
                                std::to_string(2 + project.size())},
      {"[" + project + ",[],[],[],[],[],[]]", "trailing characters at line 1 column " + std::to_string(18 + project.size())},
      {"\"doc\"", "invalid type: string \"doc\", expected struct Doc at line 1 column 5"},
      {"12", "invalid type: integer `12`, expected struct Doc at line 1 column 2"},
      {"-0.5", "invalid type: floating point `-0.5`, expected struct Doc at line 1 column 4"},
      {"true", "invalid type: boolean `true`, expected struct Doc at line 1 column 4"},
      {"false", "invalid type: boolean `false`, expected struct Doc at line 1 column 5"},
      {"null", "invalid type: null, expected struct Doc at line 1 column 4"},
      {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
      {"{\"project\":" + project + ",\"spots\":[]}{}",
       "trailing characters at line 1 column " + std::to_string(24 + project.size())},
      {"{\"project\":" + project + ",\"spots\":[]}\n\xEF\xBB\xBF", "trailing characters at line 2 column 1"},
      {"{\"project\":" + project + ",\"spots\":[]} x", "trailing characters at line 1 column " + std::to_string(25 + project.size())},
  };
  for (const auto& c : cases) {
    const auto doc = doc_from_json_str(c.text);
    // A text that reads by mistake ends the whole test here, because error() is meaningful just
    // for a failed result.
    ASSERT_FALSE(doc.ok()) << c.text;
    EXPECT_EQ(doc.error(), c.message) << c.text;
    EXPECT_EQ(doc_from_json_bytes(c.text).error(), c.message) << c.text;
  }
}

// The project and spots are required; the four other lists may be left out and come back empty.
// Members may come in either order, a positional document may stop after two elements, and unknown
// members are skipped whatever they hold. "Project" with a capital counts as unknown, so its odd
// content does no harm.
TEST(DocFaults, DocumentShapesThatRead) {
  const std::string project = project_to_json(default_project());
  for (const std::string& text : {
           "{\"project\":" + project + ",\"spots\":[]}\n\r\t ",
           "{\"spots\":[],\"project\":" + project + "}",
           "[" + project + ",[]]",
           "[" + project + ",[],[],[],[],[]]",
           "{\"Project\":{\"x\":[[[{}]]]},\"project\":" + project + ",\"spots\":[],\"zzz\":null}",
       }) {
    const auto doc = doc_from_json_str(text);
    ASSERT_TRUE(doc.ok()) << doc.error() << "\n" << text;
    // Comparing the written texts shows that each shape yields the same document as one built
    // directly with five empty lists.
    EXPECT_EQ(doc_to_json(*doc), doc_to_json(Doc{default_project(), {}, {}, {}, {}, {}}));
  }
}

TEST(DocFaults, UnusualButWellFormedValuesAreKeptUnchanged) {
  // The spots edit searches for false},"spots":[] because the phases edit before it has inserted
  // an entry with its own "spots":[]; the shorter fragment would then occur twice. The images,
  // rulers and decisions edits can use the plain form, as nothing inserted earlier contains those
  // names.
  const Doc doc = read_edited({
      {"\"melt\":null", "\"melt\":7"},
      {"\"seed\":20261202", "\"seed\":18446744073709551615"},
      {"\"draws\":2000", "\"draws\":0"},
      {"\"cipw_fe3\":0.0", "\"cipw_fe3\":-3"},
      {"\"joint_tol\":0.05", "\"joint_tol\":1e-400"},
      {"\"geometry\":\"Single\"", "\"geometry\":{ \"Bilayer\" : null }"},
      {"\"source\":\"Dry\"", "\"source\":{\"ClosedFe\":null}"},
      {"\"materials\":[", "\"materials\":[[\"X\"," + C14 + "],[\"Y\"," + C14 + ",[[\"NiO\",0.2]]],"},
      {"\"phases\":[]", "\"phases\":[" + entry_with(R"(,"sd":null,"minor":[["NiO",0.3,null,1]])") + "," +
                            "[[\"Ol\"," + C14 + ",true,true,0.3],\"\",\"\",[" + C14 + "],[\"a\",\"b\"],null]]"},
      {"false},\"spots\":[]", "false},\"spots\":[" + row_with(edit(SPOT, "\"stage\":[10.0,20.0,11.0],", "")) + "," +
                           row_with("[\"G\",\"S\",4294967295,[],null,\"\",null,\"t\",\"s\"]") + "]"},
      {"\"images\":[]", "\"images\":[" + IMAGE + "," + IMAGE_ARRAY_12 + "]]"},
      {"\"rulers\":[]", "\"rulers\":[[\"i\",[1,2],[3,4]],[\"i\",[1,2],[3,4]],[\"i\",[1,2],[3,4]],[\"i\",[1,2],[3,4]]]"},
      {"\"decisions\":[]", "\"decisions\":[[\"s\",\"nowhere\",true,\"\"],[\"s\",\"nowhere\",true,\"\"]]"},
  });
  const Project& p = doc.project;
  // Index 7 is kept although the document holds two phases: the reader does not check it against
  // the list.
  EXPECT_EQ(p.melt, 7u);
  // The largest u64 survives exactly, which it would not if it passed through a double. One more
  // is refused in the fault table above.
  EXPECT_EQ(p.seed, 18446744073709551615u);
  EXPECT_EQ(p.draws, 0u);
  // A float member accepts an integer token, here -3, though an integer member refuses 5.0. The
  // sign is not checked either.
  EXPECT_EQ(p.cipw_fe3, -3.0);
  // 1e-400 is too small for a double and becomes zero without an error, while 1e400 is refused as
  // out of range.
  EXPECT_EQ(p.joint_tol, 0.0);
  // A variant may also be written as an object with its name as the key and null as the value,
  // with blanks allowed inside.
  EXPECT_EQ(p.charge.geometry, Geometry::Bilayer);
  EXPECT_EQ(p.source, FitKind::ClosedFe);
  // The edit puts two materials in front of the three that the default project already has, so
  // indexes 0 and 1 are the inserted ones.
  ASSERT_EQ(p.charge.materials.size(), 5u);
  // Material "X" stops after its composition. The elements left out at the end take their
  // defaults: no minor oxides and a default composition for sd.
  EXPECT_TRUE(p.charge.materials[0].minor.empty());
  EXPECT_EQ(p.charge.materials[0].sd, Composition{});
  // The third positional element of a material is the minor list, so "Y" sets it and leaves out
  // sd.
  EXPECT_EQ(p.charge.materials[1].minor, (std::vector<OxidePair>{{"NiO", 0.2}}));
  ASSERT_EQ(p.phases.size(), 2u);
  // The null in third place becomes an empty optional; the 1 behind it is an integer count of type
  // usize, for which 2.0 is refused.
  EXPECT_EQ(p.phases[0].minor, (std::vector<MinorMean>{{"NiO", 0.3, std::nullopt, 1}}));
  EXPECT_FALSE(p.phases[0].phase.k_override);
  // The second phase was written in positional form, where the fifth element is k_override.
  EXPECT_EQ(p.phases[1].phase.k_override, 0.3);
  // This entry has six of its seven elements, ending with a null sd. The minor list may be
  // missing, but stopping one element earlier, before sd, is refused as length 5.
  EXPECT_TRUE(p.phases[1].minor.empty());
  EXPECT_EQ(p.phases[1].spot_ids.size(), 2u);  // not matched with spots: kept as written
  ASSERT_EQ(doc.spots.size(), 2u);
  // The stage member was removed from this spot altogether, which reads the same as an explicit
  // null.
  EXPECT_FALSE(doc.spots[0].spot.stage);
  EXPECT_EQ(doc.spots[1].spot.no, 4294967295u);
  // A null total reads as NaN, so it needs isnan() here: NaN does not compare equal to itself.
  // Leaving the total out is a fault, not another way to say null.
  EXPECT_TRUE(std::isnan(doc.spots[1].spot.total));
  ASSERT_EQ(doc.images.size(), 2u);
  // The object form lacks both rotation flags, and the positional form below stops before them.
  // Either way they read as false.
  EXPECT_FALSE(doc.images[0].reverse_rotation);
  EXPECT_FALSE(doc.images[1].ignore_rotation);
  // Four identical rulers stay four, and the two equal decisions below stay two even though no
  // image is called "nowhere". Reading neither merges repeats nor checks references.
  EXPECT_EQ(doc.rulers.size(), 4u);
  EXPECT_EQ(doc.decisions.size(), 2u);

  // Written again, read again, written again: the same text.
  const std::string once = doc_to_json(doc);
  // The first writing turns the unusual spellings into the usual form. Reading that form and
  // writing it again must change nothing, or a project would drift each time it is saved.
  const auto again = doc_from_json_str(once);
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(doc_to_json(*again), once);
  EXPECT_NE(once.find("\"melt\":7,"), std::string::npos);
  // What was left out on input is written out in full: the missing stage as null here, and the
  // missing flags as false below.
  EXPECT_NE(once.find("\"stage\":null,"), std::string::npos);
  EXPECT_NE(once.find("\"reverse_rotation\":false,\"ignore_rotation\":false"), std::string::npos);
}

TEST(DocFaults, NestingLimitCountsFromTheDocumentAlsoInSkippedMembers) {
  // Document 1, spots 2, row 3, spot 4: an unknown member of the spot may open 123 more.
  auto text_with = [](int depth) {
    // Equal numbers of opening and closing brackets, so depth alone decides whether the text is
    // accepted.
    const std::string deep = std::string(static_cast<std::size_t>(depth), '[') + std::string(static_cast<std::size_t>(depth), ']');
    return edit(base_text(), "\"spots\":[]", "\"spots\":[" + row_with(edit(SPOT, "\"group\":\"G\"", "\"group\":\"G\",\"deep\":" + deep)) + "]");
  };
  // Four levels are open around the unknown member, so 123 more make 127, which is accepted, and
  // 124 make 128, which is refused.
  EXPECT_TRUE(doc_from_json_str(text_with(123)).ok());
  const auto refused = doc_from_json_str(text_with(124));
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.error().find("recursion limit exceeded at line 1 column "), std::string::npos);
  // These brackets are never closed, yet the error must be the depth limit and not an early end of
  // the text. It shows that skipping an unknown member stops at the limit instead of following all
  // 500000 levels.
  const auto huge = doc_from_json_bytes(edit(base_text(), "\"spots\":[]", "\"spots\":[],\"x\":" + std::string(500000, '[')));
  ASSERT_FALSE(huge.ok());
  EXPECT_NE(huge.error().find("recursion limit exceeded"), std::string::npos);
}

TEST(DocFaults, FaultsAreReportedInTheOrderOfTheText) {
  // A mistyped member before a missing one, and a syntax fault after a
  // missing member is never reached.
  expect_fault({{{"\"run_id\":\"\"", "\"run_id\":1§"}, {"\"liner\":\"\",", ""}}, "invalid type: integer `1`, expected a string"});
  // The missing run_id is reported as soon as the object that should hold it closes. The stray
  // brace in the spots list comes later in the text, so the reader does not get that far.
  expect_fault({{{"\"run_id\":\"\",", ""}, {"\"notes\":\"\"}", "\"notes\":\"\"}§"}, {"\"spots\":[]", "\"spots\":[}"}},
                "missing field `run_id`"});
}

TEST(DocFaults, PrettyFileFaultsCountLines) {
  Doc doc;
  doc.project = default_project();
  std::string text = doc_to_json_pretty(doc);
  // The indented form has a blank after the colon, so the fragment differs from the compact one
  // used in the tables above.
  text = edit(text, "\"draws\": 2000", "\"draws\": 2000.5");
  const auto result = doc_from_json_bytes(text);
  ASSERT_FALSE(result.ok());
  // The draws line of the project is indented by four blanks.
  std::size_t line = 1;
  for (char c : text.substr(0, text.find("\"draws\""))) line += c == '\n';
  // Columns start again on each line: four blanks, nine bytes for the quoted name with its colon
  // and blank, and six for 2000.5 make 19.
  EXPECT_EQ(result.error(),
            "invalid type: floating point `2000.5`, expected usize at line " + std::to_string(line) + " column 19");
}

TEST(SeriesRuns, ReadsFileNamesAndProjects) {
  const std::string project = project_to_json(default_project());
  {
    // The x behind the list would be a fault in a whole document, but this reader takes one value
    // and leaves the rest to its caller.
    JsonReader r = JsonReader::over_bytes(std::string_view("[] x"));
    const auto runs = read_series_runs(r);
    ASSERT_TRUE(runs.ok());
    EXPECT_TRUE(runs->empty());
    EXPECT_EQ(r.offset(), 2u);  // the reader stands right after the value
  }
  {
    const std::string text = "[[\"run1.quarvel\"," + project + "],[\"\"," + project + "]]";
    JsonReader r = JsonReader::over_bytes(text);
    const auto runs = read_series_runs(r);
    ASSERT_TRUE(runs.ok()) << runs.error();
    ASSERT_EQ(runs->size(), 2u);
    EXPECT_EQ((*runs)[0].first, "run1.quarvel");
    // An empty file name is accepted as it is, and the pairs keep the order of the text.
    EXPECT_EQ((*runs)[1].first, "");
    EXPECT_EQ(project_to_json((*runs)[0].second), project);
  }
  // Columns are counted as in the document tests. In [["a.quarvel"]] the pair closes at byte 14:
  // two brackets, eleven bytes of quoted name and one bracket. A third element in a pair is
  // refused at its first byte, 8 bytes plus the length of the project.
  const struct {
    std::string text;
    std::string message;
  } cases[] = {
      {"[[\"a.quarvel\"]]", "invalid length 1, expected a tuple of size 2 at line 1 column 14"},
      {"{}", "invalid type: map, expected a sequence at line 1 column 1"},
      {"", "EOF while parsing a value at line 1 column 0"},
      {"[\"a\"]", "invalid type: string \"a\", expected a tuple of size 2 at line 1 column 4"},
      {"[[\"a\"," + project + ",1]]", "trailing characters at line 1 column " + std::to_string(8 + project.size())},
      {"[[\"a\",{}]]", "missing field `software` at line 1 column 8"},
  };
  for (const auto& c : cases) {
    JsonReader r = JsonReader::over_bytes(c.text);
    const auto runs = read_series_runs(r);
    ASSERT_FALSE(runs.ok()) << c.text;
    EXPECT_EQ(runs.error(), c.message) << c.text;
  }
}

TEST(RecordReaders, EachReadsExactlyOneValueAndStopsAfterIt) {
  // The text holds four values, but one call reads just the first. What follows it must stay
  // unread for the next call.
  JsonReader r = JsonReader::over_text(" {\"Bilayer\":null} , \"ClosedFe\" , [\"a\",\"b\"] ,[[\"NiO\",0.3,null,1]]");
  const auto g = read_geometry(r);
  ASSERT_TRUE(g.ok()) << g.error();
  EXPECT_EQ(*g, Geometry::Bilayer);
  // The reader stops right behind the closing brace; peek_nonblank() then passes over the blank
  // and shows the comma.
  ASSERT_EQ(r.peek_nonblank(), ',');
  JsonReader r2 = JsonReader::over_text(" \"ClosedFe\" ");
  EXPECT_EQ(*read_fit_kind(r2), FitKind::ClosedFe);
  JsonReader r3 = JsonReader::over_text("[\"a\",\"b\"]");
  EXPECT_EQ(*read_text_list(r3), (std::vector<std::string>{"a", "b"}));
  JsonReader r4 = JsonReader::over_text("[[\"NiO\",0.3,null,1]]");
  EXPECT_EQ(*read_minor_means(r4), (std::vector<MinorMean>{{"NiO", 0.3, std::nullopt, 1}}));
  JsonReader r5 = JsonReader::over_text(PHASE);
  const auto phase = read_phase(r5);
  ASSERT_TRUE(phase.ok()) << phase.error();
  EXPECT_EQ(phase->name, "Glass");
  // The text has no trailing blanks, so stopping exactly after the value means the offset equals
  // its length.
  EXPECT_EQ(r5.offset(), PHASE.size());
}

}  // namespace
}  // namespace quarvel
