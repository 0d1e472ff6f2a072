/*
 * Checks how a whole document becomes JSON text and comes back from it. Two builders supply the
 * input: a default document, short enough to pin its exact text, and a rich one with awkward
 * values. The tests send these through the compact or the pretty writer, then through the text
 * reader or the bytes reader, and compare rewritten text or single fields. Rewritten text is the
 * stronger check for the rich document, because NaN equals nothing and a document holding one
 * would not even equal itself. Further tests pin which fields stay out of the file, which may be
 * missing from it, and when a read fails.
 */
#include "document/doc_json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "document/project_json.h"
#include "json/writer.h"

namespace quarvel {
namespace {

const double NaN = std::numeric_limits<double>::quiet_NaN();
const double INF = std::numeric_limits<double>::infinity();

// bulk, phase_values and phase_sd are not saved, so they keep their defaults here; the test on
// unsaved fields fills them by hand.
Extra extra_row(std::string name, bool fit, double scale) {
  Extra x;
  x.name = std::move(name);
  x.fit = fit;
  x.scale = scale;
  return x;
}

// Only the project is filled in. The lists of spots, images, decisions, rulers and standards stay
// empty and are written as [].
Doc default_doc() {
  Doc doc;
  doc.project = default_project();
  return doc;
}

// A document that uses every member: optional values both present and
// absent, values that are not finite, texts that need escapes, 32-bit rulers.
Doc rich_doc() {
  Doc doc = default_doc();
  Project& p = doc.project;
  // Quotes, tab and backslash have to be escaped, while the two-byte UTF-8 letter has to survive
  // the trip. The notes add a line break and a control character, neither of which JSON allows
  // bare inside a string.
  p.meta.run_id = "R12 \"quench\"\t\\ caf\xc3\xa9";
  p.meta.notes = "line one\nline two\x01";
  p.charge.geometry = Geometry::SandwichABA;
  p.charge.materials[0].comp = {50.1, 1.2, 15.0, 0.01, 9.5, 0.2, 8.0, 11.0, 2.5, 0.3, 0.1, 0.0, 1.5, 0.0};
  p.charge.materials[0].minor = {{"NiO", 0.2}, {"ZnO", NaN}};
  p.charge.materials[1].sd[SIO2] = 0.35;
  p.charge.masses = {12.5, 3.25, 1e-7};
  p.charge.loads_known = false;
  p.charge.weigh_sd = 0.02;

  PhaseEntry melt;
  // The order is name, composition, active, restore, k_override. The glass leaves k_override unset
  // and the olivine below sets 0.3, so both states reach the writer.
  melt.phase = {"Glass", {51.0, 1.1, 15.5, 0.0, 8.9, 0.18, 7.5, 10.9, 2.7, 0.35, 0.12, 0.0, 0.0, 0.0}, true, false,
                std::nullopt};
  melt.choice = "Silicate glass/melt";
  melt.domain = "centre";
  melt.spots = {melt.phase.comp, melt.phase.comp};
  // The two spots now differ by 0.1 in SiO2, and 0.1 / sqrt(2) = 0.0707 is the sample SD stored
  // below.
  melt.spots[1][SIO2] = 50.9;
  melt.spot_ids = {"DEMO_0001_QNT/1", "DEMO_0001_QNT/2"};
  melt.sd = Composition{};
  (*melt.sd)[SIO2] = 0.0707;
  melt.minor = {{"NiO", 0.3, 0.1414, 2}, {"ZnO", 0.1, std::nullopt, 1}};
  PhaseEntry olivine;
  olivine.phase = {"Ol", {40.0, 0.0, 0.05, 0.0, 12.0, 0.2, 47.0, 0.3, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0}, true, true, 0.3};
  // Infinity goes out as null just as NaN does. The value changes on the first trip but the text
  // does not, so the byte-for-byte comparison still holds.
  olivine.phase.comp[OTHER] = INF;
  olivine.choice = "Olivine";
  p.phases = {melt, olivine};
  // Index 0, the glass, is a set value and must stay distinct from the null that stands for no
  // melt.
  p.melt = 0;
  p.spec.extra = {extra_row("NiO", true, 0.5), extra_row("ZnO", false, 1.0)};
  p.source = FitKind::ClosedFe;
  p.joint_tol = 0.1;
  // The largest unsigned 64-bit value. A reader that went through double would round it up to 2^64
  // and lose it.
  p.seed = 18446744073709551615u;
  p.draws = 0;
  p.cipw_fe3 = 0.15;
  p.mc_single = true;

  // One row object is pushed twice. The first copy has a stage position and a NaN total; the
  // second, after the edits, has no stage and a finite total.
  SpotRow row;
  row.spot = {"DEMO", "DEMO_0001_QNT", 1, {{"SiO2", 51.0}, {"FeO", 8.9}, {"NiO", NaN}}, NaN, "glass", std::array<double, 3>{10.0, 20.0, 11.0}, "2026/01/15 10:01:00", "/data/session"};
  doc.spots.push_back(row);
  row.spot.no = 4294967295u;
  row.spot.stage.reset();
  row.spot.total = 99.87;
  row.phase = "Standard";
  // The blanks must come back as they are: grouping by population trims them, the file does not.
  row.population = " San Carlos ";
  row.include = true;
  row.reason = "secondary";
  doc.spots.push_back(row);

  Image image;
  image.path = "demo:image001.png";
  image.name = "image001";
  image.mag = 200.0;
  image.pixel_um = 0.46875;
  image.rotation = -30.0;
  image.stage = {10.0, 20.0};
  image.full = {1280.0, 960.0};
  image.signal = "COMPO";
  image.time = "2026/01/15 09:50:00";
  // The second link carries an empty text, number 0, a negative offset and a NaN offset.
  image.links = {{"DEMO", "DEMO_0001_QNT", 1, {0.0, 0.0}}, {"", "X", 0, {-1.5, NaN}}};
  image.flip_y = true;
  image.ignore_rotation = true;
  doc.images.push_back(image);

  // Both decisions concern the same spot and image and differ in flag and reason. Neither may
  // displace the other on reading.
  doc.decisions = {{"DEMO_0001_QNT/1", "image001", true, ""}, {"DEMO_0001_QNT/1", "image001", false, "stray"}};
  // The points are 32-bit floats. The second ruler tries the harder forms: a small exponent,
  // infinity, negative zero and a value near the float maximum.
  doc.rulers = {{"image001", {0.1f, 250.75f}, {10.0f, 20.0f}},
                {"image001", {1e-7f, std::numeric_limits<float>::infinity()}, {-0.0f, 3.4e38f}}};
  doc.standards = {{"San Carlos", Composition{40.8, 0, 0, 0, 9.5, 0.14, 49.4, 0.1, 0, 0, 0, 0, 0, 0}}};
  return doc;
}

// The full text is pinned, so member order counts too. Whole values of real members carry .0, as
// in 1.0, while the integer members seed and draws do not.
TEST(DocJson, DefaultDocumentCompactText) {
  EXPECT_EQ(
      doc_to_json(default_doc()),
      R"({"project":{"software":"du-vido 0.4.9","meta":{"run_id":"","pressure":"","temperature":"","duration":"",)"
      R"("capsule":"","liner":"","sample_metal_contact":"","notes":""},"charge":{"geometry":"Single","materials":[)"
      R"({"name":"Starting material A","comp":[0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0],"minor":[],)"
      R"("sd":[0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0]},{"name":"Starting material B","comp":[0.0,)"
      R"(0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0],"minor":[],"sd":[0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,)"
      R"(0.0,0.0,0.0,0.0,0.0]},{"name":"Starting material C","comp":[0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,)"
      R"(0.0,0.0,0.0],"minor":[],"sd":[0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0]}],"masses":[1.0,1.0,)"
      R"(1.0],"loads_known":true,"weigh_sd":0.0},"phases":[],"melt":null,"spec":{"selected_dry":true,"full":[true,)"
      R"(true,true,true,false,true,true,true,true,true,true,true,false,false],"subset":[true,false,true,false,false,)"
      R"(false,true,true,true,false,false,false,false,false],"scale":[1.0,1.0,1.0,1.0,1.0,1.0,1.0,1.0,1.0,1.0,1.0,1.0,)"
      R"(1.0,1.0],"extra":[]},"source":"Dry","joint_tol":0.05,"seed":20261202,"draws":2000,"cipw_fe3":0.0,)"
      R"("mc_single":false},"spots":[],"images":[],"decisions":[],"rulers":[],"standards":[]})");
}

TEST(DocJson, PrettyLayoutOfTheProjectFile) {
  const std::string pretty = doc_to_json_pretty(default_doc());
  // The 50 characters are the first three lines with their breaks: 2 + 15 + 33.
  EXPECT_EQ(pretty.substr(0, 50), "{\n  \"project\": {\n    \"software\": \"du-vido 0.4.9\",\n");
  EXPECT_NE(pretty.find("\n    \"phases\": [],\n    \"melt\": null,\n"), std::string::npos);
  EXPECT_NE(pretty.find("\n          \"comp\": [\n            0.0,\n            0.0,\n"), std::string::npos);
  EXPECT_NE(pretty.find("\n    \"mc_single\": false\n  },\n  \"spots\": [],\n"), std::string::npos);
  // The text ends at the closing brace; a final line break would make this comparison fail.
  const std::string tail = "\n  \"rulers\": [],\n  \"standards\": []\n}";
  EXPECT_EQ(pretty.substr(pretty.size() - tail.size()), tail);
  EXPECT_EQ(pretty.find('\r'), std::string::npos);
  // The pretty form differs from the compact one in whitespace only.
  std::string squeezed;
  // Tracks whether the scan is inside a string, where blanks belong to the value, as in "Starting
  // material A". Looking back one character for a backslash is enough because the default document
  // contains none; a string ending in an escaped backslash would need a real count.
  bool in_string = false;
  for (std::size_t i = 0; i < pretty.size(); ++i) {
    const char c = pretty[i];
    if (c == '"' && (i == 0 || pretty[i - 1] != '\\')) in_string = !in_string;
    if (!in_string && (c == ' ' || c == '\n')) continue;
    squeezed.push_back(c);
  }
  EXPECT_EQ(squeezed, doc_to_json(default_doc()));
}

TEST(DocJson, RichDocumentRoundTripsByteForByteThroughBothFormsAndBothReaders) {
  const Doc doc = rich_doc();
  const std::string compact = doc_to_json(doc);
  const std::string pretty = doc_to_json_pretty(doc);
  // Both layouts must lead to the same document, so whichever text is read, the rewrite is held
  // against the same two strings.
  for (const std::string* text : {&compact, &pretty}) {
    const auto from_text = doc_from_json_str(*text);
    ASSERT_TRUE(from_text.ok()) << from_text.error();
    EXPECT_EQ(doc_to_json(*from_text), compact);
    EXPECT_EQ(doc_to_json_pretty(*from_text), pretty);
    const auto from_bytes = doc_from_json_bytes(*text);
    ASSERT_TRUE(from_bytes.ok()) << from_bytes.error();
    EXPECT_EQ(doc_to_json(*from_bytes), compact);
  }
}

// Written into a text that is there already, the compact text replaces what
// it held, in its room when that fits without much to spare.
TEST(DocJson, TheCompactTextWrittenIntoHeldRoomReplacesItAndKeepsRoomThatFits) {
  const Doc doc = rich_doc();
  const std::string compact = doc_to_json(doc);
  const std::size_t needed = compact.capacity();  // the room the text is thought to need

  // The first target holds twice the text, so a tail left beyond the new end would show. The
  // second is far too short and has to grow.
  std::string longer = compact + compact;
  doc_to_json(doc, longer);
  EXPECT_EQ(longer, compact);
  std::string shorter = "{}";
  doc_to_json(doc, shorter);
  EXPECT_EQ(shorter, compact);

  std::string fits;
  fits.reserve(needed + needed / 10);
  // reserve may grant more than was asked for, so the real capacity is read back and used as the
  // expected value.
  const std::size_t fitting_room = fits.capacity();
  fits = "stale";
  doc_to_json(doc, fits);
  EXPECT_EQ(fits, compact);
  EXPECT_EQ(fits.capacity(), fitting_room);

  // Here the room starts at twice the need or more, so the call has to leave the string with a
  // smaller buffer. Correct content in the old room would not pass.
  std::string too_much;
  too_much.reserve(needed * 2);
  too_much = "stale";
  doc_to_json(doc, too_much);
  EXPECT_EQ(too_much, compact);
  EXPECT_LT(too_much.capacity(), needed * 2);
}

TEST(DocJson, ValuesThatAreNotFiniteAreWrittenNullAndReadBackAsNotANumber) {
  const std::string compact = doc_to_json(rich_doc());
  EXPECT_NE(compact.find(R"(["ZnO",null])"), std::string::npos);
  EXPECT_NE(compact.find(R"("total":null,)"), std::string::npos);
  // The sign of negative zero is kept, and a positive exponent is written with its plus sign.
  EXPECT_NE(compact.find(R"("a":[1e-7,null],"b":[-0.0,3.4e+38])"), std::string::npos);
  const auto back = doc_from_json_str(compact);
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_TRUE(std::isnan(back->spots[0].spot.total));
  EXPECT_TRUE(std::isnan(back->spots[0].spot.oxides[2].second));
  EXPECT_TRUE(std::isnan(back->project.charge.materials[0].minor[1].second));
  EXPECT_TRUE(std::isnan(back->project.phases[1].phase.comp[OTHER]));  // infinity comes back as NaN
  EXPECT_TRUE(std::isnan(back->images[0].links[1].offset[1]));
  EXPECT_TRUE(std::isnan(back->rulers[1].a[1]));
}

TEST(DocJson, ReadBackKeepsEveryValue) {
  const Doc doc = rich_doc();
  const auto back = doc_from_json_bytes(doc_to_json_pretty(doc));
  ASSERT_TRUE(back.ok()) << back.error();
  const Project& p = back->project;
  EXPECT_EQ(p.meta, doc.project.meta);
  EXPECT_EQ(p.charge.geometry, Geometry::SandwichABA);
  EXPECT_EQ(p.charge.masses, doc.project.charge.masses);
  EXPECT_EQ(p.phases[0].minor, doc.project.phases[0].minor);
  EXPECT_EQ(p.phases[0].sd, doc.project.phases[0].sd);
  EXPECT_FALSE(p.phases[0].phase.k_override);
  // Comparing an optional with a plain value also fails when it is empty, so no separate check is
  // needed. The comparison of melt with 0 below works the same way.
  EXPECT_EQ(p.phases[1].phase.k_override, 0.3);
  EXPECT_FALSE(p.phases[1].sd);
  EXPECT_EQ(p.melt, 0u);
  EXPECT_EQ(p.source, FitKind::ClosedFe);
  EXPECT_EQ(p.seed, 18446744073709551615u);
  EXPECT_EQ(p.spec.extra.size(), 2u);
  EXPECT_EQ(back->spots[1].spot.no, 4294967295u);
  EXPECT_FALSE(back->spots[1].spot.stage);
  EXPECT_EQ(back->spots[1].population, " San Carlos ");
  // Copies are taken so that the one NaN offset can be set to 0.0 on both sides; the remaining
  // members are then compared in one step.
  Image image = back->images[0];
  Image expected = doc.images[0];
  image.links[1].offset[1] = expected.links[1].offset[1] = 0.0;  // NaN equals nothing
  EXPECT_EQ(image, expected);
  EXPECT_EQ(back->rulers[0], doc.rulers[0]);
  EXPECT_EQ(back->decisions, doc.decisions);
  EXPECT_EQ(back->standards, doc.standards);
}

TEST(DocJson, UnsavedFieldsAreNeitherWrittenNorRead) {
  Doc doc = default_doc();
  doc.project.spec.extra = {extra_row("NiO", true, 1.0)};
  SpotRow row;
  row.phase = "Unidentified";
  doc.spots.push_back(row);
  // Taken before the unsaved fields are filled. Getting the same text afterwards shows that they
  // leave no trace in the output.
  const std::string plain = doc_to_json(doc);
  doc.project.spec.extra[0].bulk = 0.4;
  doc.project.spec.extra[0].phase_values = {0.1, 0.2};
  doc.project.spec.extra[0].phase_sd = {{0.01, 3}};
  doc.spots[0].candidates = {{"Olivine", "evidence"}};
  EXPECT_EQ(doc_to_json(doc), plain);
  const auto back = doc_from_json_str(plain);
  ASSERT_TRUE(back.ok()) << back.error();
  // The text holds nothing to restore these from, so the read has to leave them at their defaults.
  EXPECT_EQ(back->project.spec.extra[0].bulk, 0.0);
  EXPECT_TRUE(back->project.spec.extra[0].phase_values.empty());
  EXPECT_TRUE(back->spots[0].candidates.empty());
}

// Widened to double, 0.1f is 0.10000000149011612. The writer has to choose the shortest digits
// that give the same float back, here 0.1.
TEST(DocJson, RulerPointsAreWrittenAsShortest32BitValues) {
  Doc doc = default_doc();
  doc.rulers = {{"img", {0.1f, 250.75f}, {10.0f, 20.0f}}};
  const std::string text = doc_to_json(doc);
  EXPECT_NE(text.find(R"("rulers":[{"image":"img","a":[0.1,250.75],"b":[10.0,20.0]}])"), std::string::npos);
  // The same rulers with 10 and 20 as integers, and with images, decisions and standards left out.
  // Reading must give equal floats, and writing must restore the full text.
  const std::string from_integers = R"({"project":)" + project_to_json(doc.project) +
                                    R"(,"spots":[],"rulers":[{"image":"img","a":[0.1,250.75],"b":[10,20]}]})";
  const auto back = doc_from_json_str(from_integers);
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(back->rulers, doc.rulers);
  EXPECT_EQ(doc_to_json(*back), text);
}

TEST(DocJson, ProjectTextsAgreeWithTheDocument) {
  const Doc doc = rich_doc();
  // The leading x shows that this writer appends to the string, whereas doc_to_json replaces what
  // its target held.
  std::string appended = "x";
  write_project_compact(doc.project, appended);
  EXPECT_EQ(appended, "x" + project_to_json(doc.project));
  // 11 is the length of the opening brace, the quoted key and its colon; appended.size() - 1 is
  // the project's length without the x.
  EXPECT_EQ(doc_to_json(doc).substr(0, 11 + appended.size() - 1), R"({"project":)" + appended.substr(1));

  // Written after a member key at depth 1: members at four blanks, closing brace at two.
  JsonWriter w(JsonWriter::Layout::Pretty);
  w.begin_object();
  w.key("project");
  write_project_pretty(doc.project, w);
  w.end_object();
  EXPECT_EQ(w.text().substr(0, 31), "{\n  \"project\": {\n    \"software\"");
  EXPECT_EQ(w.text().substr(w.text().size() - 27), "    \"mc_single\": true\n  }\n}");
  // Without its last two characters, a line break and the outer brace, this text must be a prefix
  // of the whole document's pretty form. The 14 characters after it are the comma, the line break
  // and the opening of spots.
  const std::string project_part = w.text().substr(0, w.text().size() - 2);
  EXPECT_EQ(doc_to_json_pretty(doc).substr(0, project_part.size() + 14), project_part + ",\n  \"spots\": [");
}

// Besides the members named below, melt, k_override and the document lists after spots are absent
// as well. Each must fall back to its default instead of failing the read.
TEST(DocJson, OlderFileWithoutTheDefaultedMembersReadsAndIsWrittenWhole) {
  // A project as the built-in demo keeps it: no cipw_fe3, mc_single,
  // weigh_sd, material minor and sd, phase-entry minor, spec extra.
  const std::string comp = "[1,2,3,4,5,6,7,8,9,10,11,12,13,14]";
  const std::string flags = "[true,true,true,true,false,true,true,true,true,true,true,true,false,false]";
  const std::string text =
      R"({"project":{"software":"du-vido 0.4.9","meta":{"run_id":"demo","pressure":"1 GPa","temperature":"1200 C",)"
      R"("duration":"24 h","capsule":"Pt","liner":"","sample_metal_contact":"","notes":""},)"
      R"("charge":{"geometry":"Single","materials":[{"name":"A","comp":)" + comp + R"(}],"masses":[1,1,1],)"
      R"("loads_known":true},"phases":[{"phase":{"name":"Glass","comp":)" + comp + R"(,"active":true,)"
      R"("restore":false},"choice":"Silicate glass/melt","domain":"","spots":[],"spot_ids":[],"sd":null}],)"
      R"("spec":{"selected_dry":true,"full":)" + flags + R"(,"subset":)" + flags + R"(,"scale":)" + comp +
      R"(},"source":"Dry","joint_tol":0.05,"seed":1,"draws":100},"spots":[]})";
  const auto doc = doc_from_json_str(text);
  ASSERT_TRUE(doc.ok()) << doc.error();
  const Project& p = doc->project;
  EXPECT_EQ(p.cipw_fe3, 0.0);
  EXPECT_FALSE(p.mc_single);
  EXPECT_EQ(p.charge.weigh_sd, 0.0);
  EXPECT_TRUE(p.charge.materials[0].minor.empty());
  EXPECT_EQ(p.charge.materials[0].sd, Composition{});
  EXPECT_TRUE(p.phases[0].minor.empty());
  EXPECT_FALSE(p.phases[0].phase.k_override);
  EXPECT_FALSE(p.melt);
  EXPECT_TRUE(p.spec.extra.empty());
  EXPECT_TRUE(doc->images.empty() && doc->decisions.empty() && doc->rulers.empty() && doc->standards.empty());
  // Writing fills the gaps: members the older text lacked now appear with their default values.
  const std::string written = doc_to_json(*doc);
  for (const char* member : {R"("cipw_fe3":0.0)", R"("mc_single":false)", R"("weigh_sd":0.0)", R"("minor":[])",
                             R"("k_override":null)", R"("melt":null)", R"("extra":[])", R"("images":[])"})
    EXPECT_NE(written.find(member), std::string::npos) << member;
}

TEST(DocJson, OnlyTheBytesReaderRefusesTextsThatAreNotUtf8) {
  Doc doc = default_doc();
  doc.project.meta.run_id = "R\xff";
  const std::string text = doc_to_json(doc);
  const auto bytes = doc_from_json_bytes(text);
  ASSERT_FALSE(bytes.ok());
  // Counting bytes from 1, the bad byte is the 59th and the closing quote of run_id the 60th, so
  // the error points to the end of the string and not to the byte itself.
  EXPECT_EQ(bytes.error(), "invalid unicode code point at line 1 column 60");
  const auto str = doc_from_json_str(text);
  // The writer passed the byte 0xff through unchanged, and this reader hands it back without
  // checking the encoding.
  ASSERT_TRUE(str.ok());
  EXPECT_EQ(str->project.meta.run_id, "R\xff");
}

TEST(DocJson, ReadingHasNoSideEffectsOnLaterReads) {
  // Each read yields a new, independent document.
  const std::string text = doc_to_json(rich_doc());
  auto first = doc_from_json_str(text);
  ASSERT_TRUE(first.ok());
  // If the two results shared storage, emptying this one would show up in the second read.
  first->project.phases.clear();
  const auto second = doc_from_json_str(text);
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(second->project.phases.size(), 2u);
}

}  // namespace
}  // namespace quarvel
