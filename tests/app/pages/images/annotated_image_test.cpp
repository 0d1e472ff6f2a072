/*
 * Checks the export of a picture with its analysis points, rulers, scale bar and legend as SVG
 * text, and the requests that save it. Fixture gives most tests a document and a matching picture
 * of their own, and annotated_image_svg turns the two into the SVG under a brightness, a contrast
 * and a linked-only flag. One test compares the whole text; others look for fragments that must or
 * must not occur. The PNG is that SVG rendered, so the pixel checks render it first and then
 * decode the result. The request test stops at what is left in the App, before a file is written.
 */
#include "app/pages/images/annotated_image.h"

#include <gtest/gtest.h>

#include "app/pages/images/grey_levels.h"
#include "app/pages/images/image_fixtures.h"
#include "exports/xml_strict.h"
#include "platform/fake_platform.h"
#include "platform/image_decode.h"

namespace quarvel {
namespace {

using testing::field_image;
using testing::spot_at;

// A 400 x 300 picture of level 60 and its field of 400 x 300 pixels of
// 0.5 µm: a confirmed linked point (3), a yellow one (7), a grey one (12), a
// removed yellow one (9), two rulers of its own and one of another image.
struct Fixture {
  Doc doc;
  RgbaImage picture{400, 300, {}};
  Fixture() {
    // The folder and the & in the name show in the tests that the caption drops the one and
    // escapes the other.
    Image image = field_image("dir/charge 3&4.tif");
    // The fractions times 400 x 300 give the drawn places: point 3 at (100, 150), 7 at (300, 75),
    // 12 at (200, 225).
    doc.spots = {spot_at(image, 3, 0.25, 0.5), spot_at(image, 7, 0.75, 0.25),
                 spot_at(image, 12, 0.5, 0.75, testing::OTHER_SESSION), spot_at(image, 9, 0.6, 0.6)};
    // Link before the image is copied into doc.images below; a link added to this local afterwards
    // would not reach the document.
    testing::link(image, doc.spots[0]);
    doc.images = {image};
    // Decisions name a point as sample/number together with the image name. Points 7 and 12 have
    // none, so they are drawn without the white ring.
    doc.decisions = {{"R1/3", image.name, true, ""}, {"R1/9", image.name, false, ""}};
    // Ruler ends are picture pixels: 100 pixels of 0.5 µm read 50 µm, and the 300-400-500 triangle
    // reads 250 µm. That second ruler ends below the 300-pixel picture and is still written in
    // full.
    doc.rulers = {{image.name, {10, 20}, {110, 20}}, {"other.tif", {0, 0}, {5, 5}}, {image.name, {0, 0}, {300, 400}}};
    // Four bytes for each of the 120,000 pixels: the export refuses a buffer that does not match
    // the picture's size.
    for (int i = 0; i < 400 * 300; ++i) picture.pixels.insert(picture.pixels.end(), {60, 60, 60, 255});
  }
};

// The whole SVG for Fixture as one line, since adjacent literals join without a break. Marks come
// first, then the scale bar (40 pixels x 0.5 µm = 20 µm), the rulers, and the legend and caption
// in the strip of 29 below the photo. Ruler labels sit 4.5 above the middle of their line: (10,
// 20) to (110, 20) gives (60, 15.5). The ruler of other.tif takes no number, and the removed point
// 9 leaves no mark. {PNG} stands where the encoded photo goes.
const char* const EXPECTED =
    R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="400" height="329" viewBox="0 0 400 329">)"
    R"(<rect width="400" height="329" fill="#ffffff"/>)"
    R"(<image width="400" height="300" xlink:href="data:image/png;base64,{PNG}"/>)"
    R"(<circle cx="100.0" cy="150.0" r="5.5" fill="none" stroke="#ffffff" stroke-width="0.75"/>)"
    R"(<circle cx="100.0" cy="150.0" r="3.0" fill="none" stroke="#5ae66e" stroke-width="0.90"/>)"
    R"(<text x="104.0" y="147.0" font-family="Arial, Helvetica, sans-serif" font-size="7.5" fill="#5ae66e" stroke="#000000" stroke-width="1.25" paint-order="stroke">3</text>)"
    R"(<polygon points="300.0,71.2 303.3,77.5 296.7,77.5" fill="none" stroke="#ffd73c" stroke-width="0.90"/>)"
    R"(<text x="304.0" y="72.0" font-family="Arial, Helvetica, sans-serif" font-size="7.5" fill="#ffd73c" stroke="#000000" stroke-width="1.25" paint-order="stroke">7</text>)"
    R"(<rect x="197.0" y="222.0" width="6.0" height="6.0" fill="none" stroke="#96a0af" stroke-width="0.90"/>)"
    R"(<text x="204.0" y="222.0" font-family="Arial, Helvetica, sans-serif" font-size="7.5" fill="#96a0af" stroke="#000000" stroke-width="1.25" paint-order="stroke">12</text>)"
    R"(<rect x="6.0" y="275.0" width="50.0" height="20.0" rx="2.0" fill="#000000" fill-opacity="0.67"/>)"
    R"(<line x1="11.0" x2="51.0" y1="290.0" y2="290.0" stroke="#ffffff" stroke-width="2.0"/>)"
    R"(<text x="31.0" y="286.0" font-family="Arial, Helvetica, sans-serif" font-size="8.0" fill="#ffffff" text-anchor="middle">20 µm</text>)"
    R"(<line x1="10.0" y1="20.0" x2="110.0" y2="20.0" stroke="#000000" stroke-width="2.50" stroke-linecap="round"/>)"
    R"(<line x1="10.0" y1="20.0" x2="110.0" y2="20.0" stroke="#ffffff" stroke-width="1.20"/>)"
    R"(<text x="60.0" y="15.5" font-family="Arial, Helvetica, sans-serif" font-size="8.0" fill="#ffffff" stroke="#000000" stroke-width="1.50" paint-order="stroke" text-anchor="middle">1: 50.0 µm</text>)"
    R"(<line x1="0.0" y1="0.0" x2="300.0" y2="400.0" stroke="#000000" stroke-width="2.50" stroke-linecap="round"/>)"
    R"(<line x1="0.0" y1="0.0" x2="300.0" y2="400.0" stroke="#ffffff" stroke-width="1.20"/>)"
    R"(<text x="150.0" y="195.5" font-family="Arial, Helvetica, sans-serif" font-size="8.0" fill="#ffffff" stroke="#000000" stroke-width="1.50" paint-order="stroke" text-anchor="middle">2: 250.0 µm</text>)"
    R"(<circle cx="10.0" cy="314.5" r="3.0" fill="none" stroke="#5ae66e" stroke-width="0.90"/>)"
    R"(<text x="16.0" y="317.0" font-family="Arial, Helvetica, sans-serif" font-size="7.5" fill="#111111">linked by the position file</text>)"
    R"(<polygon points="124.6,310.8 127.9,317.1 121.3,317.1" fill="none" stroke="#ffd73c" stroke-width="0.90"/>)"
    R"(<text x="130.6" y="317.0" font-family="Arial, Helvetica, sans-serif" font-size="7.5" fill="#111111">inside the field only</text>)"
    R"(<rect x="213.4" y="311.5" width="6.0" height="6.0" fill="none" stroke="#96a0af" stroke-width="0.90"/>)"
    R"(<text x="222.4" y="317.0" font-family="Arial, Helvetica, sans-serif" font-size="7.5" fill="#111111">in the field, other session</text>)"
    R"(<text x="392.0" y="317.0" font-family="Arial, Helvetica, sans-serif" font-size="7.5" fill="#111111" text-anchor="end">charge 3&amp;4.tif  x1500</text>)"
    R"(</svg>)";

// Works on its own copy of the text. The text must hold {PNG}, whose length is the 5 here: without
// it find gives npos and replace throws std::out_of_range.
std::string with_png(std::string text, const std::string& base64_png) {
  text.replace(text.find("{PNG}"), 5, base64_png);
  return text;
}

TEST(AnnotatedImage, SvgByteForByte) {
  Fixture f;
  auto svg = annotated_image_svg(f.doc, 0, f.picture, 10.0f, 2.0f, false);
  ASSERT_TRUE(svg.ok()) << svg.error();
  // The embedded photo is the picture as shown: level 60 at brightness 10 and
  // contrast 2 becomes 2.
  RgbaImage shown{400, 300, adjust_grey_levels(f.picture.pixels, 10.0f, 2.0f)};
  // Pins the level by number, (60 - 128) * 2 + 128 + 10 = 2, because the expected photo below is
  // itself made with adjust_grey_levels.
  ASSERT_EQ(shown.pixels[0], 2);
  // The expected photo goes through encode_png_rgba here, so the test does not fix the compressed
  // bytes themselves.
  EXPECT_EQ(*svg, with_png(EXPECTED, base64(*encode_png_rgba(shown))));
}

TEST(AnnotatedImage, ThePngIsThePictureAndTheStrip) {
  Fixture f;
  // Brightness 0 and contrast 1 leave the levels alone, so the photo must still read 60 after
  // rendering.
  auto svg = annotated_image_svg(f.doc, 0, f.picture, 0.0f, 1.0f, false);
  ASSERT_TRUE(svg.ok());
  FakePlatform platform;
  auto png = platform.render_svg_png(*svg, 1.0f);
  ASSERT_TRUE(png.ok()) << png.error();
  auto decoded = decode_image_bytes(*png);
  ASSERT_TRUE(decoded.ok());
  EXPECT_EQ(decoded->width, 400u);
  EXPECT_EQ(decoded->height, 329u);
  // The photo shows through where no mark is drawn; the strip below is white.
  const auto pixel = [&](std::size_t x, std::size_t y) { return decoded->pixels[(y * 400 + x) * 4]; };
  // Row 20 lies in the photo, right of both rulers; row 305 lies in the strip, which starts at
  // 300, and above the caption's letters.
  EXPECT_EQ(pixel(380, 20), 60);
  EXPECT_EQ(pixel(380, 305), 255);
}

TEST(AnnotatedImage, LargePictureUnitsAndScaleBar) {
  // 1280 x 960 at 0.5 µm: u = 1.28, the strip 74.24 high, a bar of 100 µm
  // that is 200 pixels long.
  Doc doc;
  doc.images = {field_image("big.tif", 1280, 960, 0.5)};
  RgbaImage picture{1280, 960, std::vector<std::uint8_t>(1280 * 960 * 4, 128)};
  auto svg = annotated_image_svg(doc, 0, picture, 0.0f, 1.0f, false);
  ASSERT_TRUE(svg.ok());
  // The height is 960 + 58 * 1.28 = 1034.24. Fixture's strip of 29 is 58 * 0.5 in the same way.
  EXPECT_NE(svg->find(R"(width="1280" height="1034.24" viewBox="0 0 1280 1034.24">)"), std::string::npos);
  // Offsets grow with u: the bar starts at 22 * 1.28 = 28.16 and lies 20 * 1.28 = 25.6 above the
  // photo's lower edge, at 934.4. Its 200 pixels are not scaled by u, as they stand for a true
  // length.
  EXPECT_NE(svg->find(R"(<line x1="28.2" x2="228.2" y1="934.4" y2="934.4" stroke="#ffffff" stroke-width="5.1"/>)"),
            std::string::npos);
  EXPECT_NE(svg->find(">100 µm</text>"), std::string::npos);
  // No point: no legend entry, but the caption.
  EXPECT_EQ(svg->find("linked by the position file"), std::string::npos);
  // The closing tag in the pattern proves that the caption is the last thing written.
  EXPECT_NE(svg->find(">big.tif  x1500</text></svg>"), std::string::npos);
}

TEST(AnnotatedImage, WithoutPixelSizeOrWithLinkedOnly) {
  Fixture f;
  // A pixel size that is not positive: no scale bar and no rulers. (At 0 no
  // point can be placed either; a negative size still places them, mirrored.)
  f.doc.images[0].pixel_um = 0;
  auto svg = annotated_image_svg(f.doc, 0, f.picture, 0.0f, 1.0f, false);
  ASSERT_TRUE(svg.ok());
  // Both the scale bar and the ruler labels carry the unit, so one search covers them.
  EXPECT_EQ(svg->find("µm"), std::string::npos);
  EXPECT_NE(svg->find(">charge 3&amp;4.tif  x1500</text></svg>"), std::string::npos);
  // The spots keep the stage positions worked out at 0.5 when Fixture was built; just the mapping
  // back onto the picture changes.
  f.doc.images[0].pixel_um = -0.5;
  svg = annotated_image_svg(f.doc, 0, f.picture, 0.0f, 1.0f, false);
  ASSERT_TRUE(svg.ok());
  EXPECT_EQ(svg->find("µm"), std::string::npos);
  EXPECT_EQ(svg->find("<line"), std::string::npos);
  EXPECT_NE(svg->find(">12</text>"), std::string::npos);
  EXPECT_NE(svg->find("in the field, other session"), std::string::npos);
  // Put the size back, so that the linked-only flag is what makes the difference below.
  f.doc.images[0].pixel_um = 0.5;

  // Linked only: the unconfirmed yellow and grey points and their legend
  // entries go; the confirmed linked point stays with its ring.
  svg = annotated_image_svg(f.doc, 0, f.picture, 0.0f, 1.0f, true);
  ASSERT_TRUE(svg.ok());
  EXPECT_EQ(svg->find(">7</text>"), std::string::npos);
  EXPECT_EQ(svg->find("inside the field only"), std::string::npos);
  EXPECT_EQ(svg->find("other session"), std::string::npos);
  // The legend's own circle has a radius of 3.0, so a radius of 5.5 can come from the ring alone.
  EXPECT_NE(svg->find(R"(r="5.5" fill="none" stroke="#ffffff")"), std::string::npos);
  EXPECT_NE(svg->find("linked by the position file"), std::string::npos);
}

// A picture named with a control character or U+FFFF (a file name may hold
// both) once gave an SVG no reader opens, and a PNG export that failed.
TEST(AnnotatedImage, ANameXmlCannotCarryStillGivesWellFormedSvg) {
  Fixture f;
  // A hex escape runs on as long as hex digits follow. The space after \x07 and the < after \xBF
  // end theirs; a digit or a letter from a to f there would be swallowed.
  f.doc.images[0].name = "dir/charge\x07 \xEF\xBF\xBF<3>.tif";
  // Decisions and rulers find their image by name, so they are renamed with it; otherwise the ring
  // and the rulers would drop out of the SVG under test.
  for (Decision& decision : f.doc.decisions) decision.image = f.doc.images[0].name;
  for (Ruler& ruler : f.doc.rulers) ruler.image = f.doc.images[0].name;
  auto svg = annotated_image_svg(f.doc, 0, f.picture, 0.0f, 1.0f, false);
  ASSERT_TRUE(svg.ok()) << svg.error();
  EXPECT_EQ(testing::strict_xml_error(*svg), "");
  // The control character and U+FFFF each become U+FFFD, the replacement character, while < and >
  // are escaped.
  EXPECT_NE(svg->find(">charge\xEF\xBF\xBD \xEF\xBF\xBD&lt;3&gt;.tif  x1500</text>"), std::string::npos);
  FakePlatform platform;
  auto png = platform.render_svg_png(*svg, 1.0f);
  EXPECT_TRUE(png.ok()) << png.error();
}

TEST(AnnotatedImage, Refusals) {
  Fixture f;
  auto none = annotated_image_svg(f.doc, 0, std::nullopt, 0.0f, 1.0f, false);
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error(), "The picture is not loaded.");
  // One byte short of 400 x 300 x 4 with the stated width and height unchanged: the export must
  // compare the buffer with them before it reads pixels.
  f.picture.pixels.resize(400 * 300 * 4 - 1);
  auto short_picture = annotated_image_svg(f.doc, 0, f.picture, 0.0f, 1.0f, false);
  ASSERT_FALSE(short_picture.ok());
  EXPECT_EQ(short_picture.error(), "picture size");
}

TEST(AnnotatedImage, StemsAndBase64) {
  EXPECT_EQ(image_stem("charge 3&4.tif"), "charge 3&4");
  EXPECT_EQ(image_stem("a.b.tif"), "a.b");
  EXPECT_EQ(image_stem("scan"), "scan");
  EXPECT_EQ(image_stem("dir/x.tif"), "x");
  // A backslash also ends a folder, and the dot in the folder's name does not count as the start
  // of an extension.
  EXPECT_EQ(image_stem("d.1\\y.png"), "y");
  const std::string text = "Man";
  // Three bytes make four characters. A shorter rest is filled with zero bits and padded with =,
  // so M alone (01001101) gives 010011 and 010000, T and Q.
  EXPECT_EQ(base64(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), 3)), "TWFu");
  EXPECT_EQ(base64(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), 2)), "TWE=");
  EXPECT_EQ(base64(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), 1)), "TQ==");
  EXPECT_EQ(base64({}), "");
}

TEST(AnnotatedImage, SaveButtonsLeaveARequest) {
  Fixture f;
  App app = default_app();
  app.doc = f.doc;
  app.status = "as it was";
  request_annotated_image(app, false);
  EXPECT_EQ(app.status, "The picture is not loaded.");
  // A refusal reports through the status and leaves no request waiting; monostate is the empty
  // state.
  EXPECT_TRUE(std::holds_alternative<std::monostate>(app.export_request));
  app.picture = f.picture;
  // Reset the text, so that the last check can show that successful requests leave the status
  // alone.
  app.status = "as it was";
  request_annotated_image(app, false);
  ASSERT_TRUE(std::holds_alternative<SaveBytes>(app.export_request));
  EXPECT_EQ(std::get<SaveBytes>(app.export_request).name, "charge 3&4_annotated.svg");
  request_annotated_image(app, true);  // replaces the waiting request
  ASSERT_TRUE(std::holds_alternative<RenderPng>(app.export_request));
  EXPECT_EQ(std::get<RenderPng>(app.export_request).name, "charge 3&4_annotated.png");
  // Scale 1 keeps one PNG pixel for each pixel of the picture.
  EXPECT_EQ(std::get<RenderPng>(app.export_request).scale, 1.0f);
  EXPECT_EQ(app.status, "as it was");
}

}  // namespace
}  // namespace quarvel
