#include "platform/svg_raster.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <fstream>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fake_platform.h"
#include "platform/file_read.h"
#include "platform/image_decode.h"
#include "../support/temp_folder.h"

extern char** environ;

namespace quarvel {
namespace {

std::string svg_of(double width, double height, const std::string& body) {
  const std::string w = std::to_string(width), h = std::to_string(height);
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + w + "\" height=\"" + h + "\" viewBox=\"0 0 " + w + " " +
         h + "\">" + body + "</svg>";
}

RgbaImage render(const std::string& svg, float scale) {
  auto png = render_svg_png(svg, scale);
  EXPECT_TRUE(png.ok()) << png.error();
  if (!png.ok()) return {};
  auto image = decode_image_bytes(*png);
  EXPECT_TRUE(image.ok()) << image.error();
  return image.ok() ? *image : RgbaImage{};
}

std::uint8_t channel(const RgbaImage& image, std::uint32_t x, std::uint32_t y, int c) {
  return image.pixels[(std::size_t{y} * image.width + x) * 4 + static_cast<std::size_t>(c)];
}

// The rightmost column holding a dark pixel, or -1.
int ink_right_edge(const RgbaImage& image) {
  int edge = -1;
  for (std::uint32_t y = 0; y < image.height; ++y)
    for (std::uint32_t x = 0; x < image.width; ++x)
      if (channel(image, x, y, 3) > 128 && channel(image, x, y, 0) < 128) edge = std::max(edge, static_cast<int>(x));
  return edge;
}

TEST(SvgRaster, PictureSizeRoundsEachSide) {
  constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
  struct Case { double w, h; float scale; PixelSize size; };
  const Case cases[] = {
      {560, 400, 3.125f, {1750, 1250}},      {1120, 400, 3.125f, {3500, 1250}},
      {800, 500, 3.125f, {2500, 1563}},      {0.1, 400, 3.125f, {0, 1250}},
      {1280, 1034.24, 1.0f, {1280, 1034}},   {-5, 10, 1.0f, {0, 10}},
      {NaN, 10, 1.0f, {0, 10}},              {1e12, 1, 1.0f, {4294967295u, 1}},
  };
  for (const auto& c : cases) EXPECT_EQ(scaled_picture_size(c.w, c.h, c.scale), c.size) << c.w << " x " << c.h;
}

TEST(SvgRaster, OnePanelFigureAt300Dpi) {
  const RgbaImage image = render(svg_of(560, 400, "<rect width=\"560\" height=\"400\" fill=\"#ffffff\"/>"), 3.125f);
  EXPECT_EQ(image.width, 1750u);
  EXPECT_EQ(image.height, 1250u);
  EXPECT_EQ(channel(image, 1749, 1249, 3), 255);
}

TEST(SvgRaster, TransparentWhereNothingIsDrawnAndScaledWithoutShift) {
  const RgbaImage image = render(svg_of(40, 30, "<rect x=\"10\" y=\"10\" width=\"10\" height=\"10\" fill=\"#5856d6\"/>"), 2.0f);
  ASSERT_EQ(image.width, 80u);
  ASSERT_EQ(image.height, 60u);
  EXPECT_EQ(channel(image, 5, 5, 3), 0);
  EXPECT_EQ(channel(image, 45, 45, 3), 0);
  EXPECT_EQ(channel(image, 21, 21, 3), 255);
  EXPECT_EQ(channel(image, 39, 39, 0), 0x58);
  EXPECT_EQ(channel(image, 39, 39, 1), 0x56);
  EXPECT_EQ(channel(image, 39, 39, 2), 0xd6);
  EXPECT_EQ(channel(image, 40, 40, 3), 0);

  // A PNG with an alpha channel (colour type 6 in the header), also when
  // every pixel is opaque.
  auto png = render_svg_png(svg_of(4, 4, "<rect width=\"4\" height=\"4\" fill=\"#ffffff\"/>"), 1.0f);
  ASSERT_TRUE(png.ok());
  ASSERT_GT(png->size(), 26u);
  EXPECT_EQ((*png)[25], 6);
}

TEST(SvgRaster, RefusesPicturesItCannotDraw) {
  struct Case { double w, h; float scale; const char* message; };
  const Case cases[] = {
      {0.1, 400, 3.125f, "Picture of 0 x 1250 pixels cannot be drawn"},
      {20000, 20000, 1.0f, "Picture of 20000 x 20000 pixels cannot be drawn"},
      {10001, 10000, 1.0f, "Picture of 10001 x 10000 pixels cannot be drawn"},
      // Few pixels, but wider than an image surface can be.
      {40000, 10, 1.0f, "Picture of 40000 x 10 pixels cannot be drawn"},
      {100, 100, 0.0f, "Picture of 0 x 0 pixels cannot be drawn"},
  };
  for (const auto& c : cases) {
    auto png = render_svg_png(svg_of(c.w, c.h, ""), c.scale);
    ASSERT_FALSE(png.ok()) << c.w;
    EXPECT_EQ(png.error(), c.message);
  }
  // The widest picture an image surface holds.
  const RgbaImage widest = render(svg_of(32767, 1, ""), 1.0f);
  EXPECT_EQ(widest.width, 32767u);
}

TEST(SvgRaster, ReportsTextThatIsNotSvg) {
  for (const char* text : {"", "not svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\"", "<svg><rect></svg>"}) {
    auto png = render_svg_png(text, 1.0f);
    ASSERT_FALSE(png.ok()) << text;
    EXPECT_FALSE(png.error().empty());
  }
}

// Whatever family the text asks for, it is set in Liberation Sans: the families
// figures name, a font installed on the system, and one that exists nowhere.
TEST(SvgRaster, TextUsesOnlyTheProgramsFaces) {
  const auto text = [](const std::string& family, const std::string& weight) {
    return svg_of(900, 140, "<rect width=\"900\" height=\"140\" fill=\"#ffffff\"/><text x=\"0\" y=\"110\" font-family=\"" +
                                family + "\" font-size=\"100\" font-weight=\"" + weight + "\">MMMMMMMMMM</text>");
  };
  auto reference = render_svg_png(text("Liberation Sans", "normal"), 1.0f);
  ASSERT_TRUE(reference.ok()) << reference.error();
  for (const char* family : {"Arial, Helvetica, sans-serif", "Helvetica", "DejaVu Sans", "serif", "No Such Font"}) {
    auto png = render_svg_png(text(family, "normal"), 1.0f);
    ASSERT_TRUE(png.ok()) << png.error();
    EXPECT_EQ(*png, *reference) << family;
  }
  // Ten capital M of Liberation Sans at 100 px end near 833 px (their advance);
  // another face would end elsewhere.
  auto regular = decode_image_bytes(*reference);
  ASSERT_TRUE(regular.ok());
  const int edge = ink_right_edge(*regular);
  EXPECT_GT(edge, 815);
  EXPECT_LT(edge, 835);

  auto bold = render_svg_png(text("Arial, Helvetica, sans-serif", "bold"), 1.0f);
  ASSERT_TRUE(bold.ok());
  EXPECT_NE(*bold, *reference);
}

// Figure texts beyond Latin: Greek and Cyrillic sample names, and the arrows
// Liberation Sans lacks.
std::string many_scripts_svg() {
  return svg_of(700, 160,
                "<rect width=\"700\" height=\"160\" fill=\"#ffffff\"/>"
                "<text x=\"10\" y=\"60\" font-family=\"Arial, Helvetica, sans-serif\" font-size=\"40\">"
                "Fe &amp; Mg \xCE\x91\xCE\xBB\xCE\xB5\xCE\xBE-3 \xD0\x9E\xD0\xBB\xD0\xB8\xD0\xB2\xD0\xB8\xD0\xBD \xE2\x97\x80\xE2\x96\xB6</text>"
                "<text x=\"10\" y=\"130\" font-family=\"Arial, Helvetica, sans-serif\" font-size=\"40\" "
                "font-weight=\"bold\">Olivine \xCE\xB4\xC2\xB9\xE2\x81\xB8O</text>");
}

// The PNG export once read Liberation Sans from the system's font folder, and
// failed on every system that keeps its fonts elsewhere. A process that cannot
// see /usr/share/fonts (an empty folder mounted over it in a mount namespace
// of its own) draws the same pixels as this one.
TEST(SvgRaster, DrawsTheSameWithoutTheSystemFontFolder) {
  const std::string svg = many_scripts_svg();
  const auto reference = render_svg_png(svg, 2.0f);
  ASSERT_TRUE(reference.ok()) << reference.error();

  const quarvel::testing::TempFolder temp;
  const std::string in = temp / "in.svg", out = temp / "out.png", err = temp / "err.txt";
  std::ofstream(in, std::ios::binary) << svg;
  const std::string tool = QUARVEL_RENDER_SVG_TOOL;
  const std::string scale = "2";
  char* const args[] = {const_cast<char*>(tool.c_str()), const_cast<char*>(in.c_str()),
                        const_cast<char*>(out.c_str()), const_cast<char*>(scale.c_str()), nullptr};
  // Fontconfig keeps caches of font folders; one of the emptied folder must
  // not reach the machine's cache or the user's.
  std::vector<std::string> environment = {"XDG_CACHE_HOME=" + (temp / "cache")};
  for (char** variable = environ; *variable != nullptr; ++variable)
    if (std::string_view(*variable).rfind("XDG_CACHE_HOME=", 0) != 0) environment.emplace_back(*variable);
  std::vector<char*> env;
  for (std::string& variable : environment) env.push_back(variable.data());
  env.push_back(nullptr);
  constexpr int NO_NAMESPACE = 77;
  const int err_fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(err_fd, 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Only system calls between fork and exec: the test program has threads.
    // The mounts are made private first, so that nothing done here reaches
    // the machine's own namespace. An ordinary user gets a user namespace too.
    if (::unshare(CLONE_NEWNS) != 0 && ::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) ::_exit(NO_NAMESPACE);
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) ::_exit(NO_NAMESPACE);
    if (::mount("none", "/usr/share/fonts", "tmpfs", 0, nullptr) != 0) ::_exit(NO_NAMESPACE);
    if (::access("/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf", F_OK) == 0) ::_exit(NO_NAMESPACE);
    if (::mount("none", "/var/cache/fontconfig", "tmpfs", 0, nullptr) != 0 && errno != ENOENT) ::_exit(NO_NAMESPACE);
    ::dup2(err_fd, 2);
    ::execve(args[0], args, env.data());
    ::_exit(127);
  }
  ::close(err_fd);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == NO_NAMESPACE) GTEST_SKIP() << "no private mount namespace can be made here";
  const auto message = read_regular_file(err);
  ASSERT_EQ(WEXITSTATUS(status), 0) << (message ? *message : "");
  const auto png = read_regular_file(out);
  ASSERT_TRUE(png.ok()) << png.error();
  EXPECT_TRUE(*png == std::string(reference->begin(), reference->end()))
      << "the pixels differ from those drawn with the font folder in sight";
}

// A character Liberation Sans lacks is drawn by the fallback face, not as
// the box of hexadecimal digits that stands for a missing glyph: the
// triangle of "◀" is low at its left end and tall at its right, "▶" the
// other way round, while a box is as tall at both ends.
TEST(SvgRaster, CharactersTheInterfaceFaceLacksComeFromTheFallbackFace) {
  struct Case { const char* arrow; bool points_left; };
  for (const Case& c : {Case{"\xE2\x97\x80", true}, Case{"\xE2\x96\xB6", false}}) {
    SCOPED_TRACE(c.arrow);
    const RgbaImage image = render(
        svg_of(200, 200,
               std::string("<text x=\"20\" y=\"150\" font-family=\"Arial, Helvetica, sans-serif\" font-size=\"150\">") +
                   c.arrow + "</text>"),
        1.0f);
    ASSERT_EQ(image.width, 200u);
    const auto inked = [&](std::uint32_t x) {
      int n = 0;
      for (std::uint32_t y = 0; y < image.height; ++y) n += channel(image, x, y, 3) > 128;
      return n;
    };
    std::uint32_t left = image.width, right = 0;
    for (std::uint32_t x = 0; x < image.width; ++x)
      if (inked(x) > 0) left = std::min(left, x), right = std::max(right, x);
    ASSERT_LT(left + 40, right) << "no glyph drawn";
    const int near_left = inked(left + (right - left) / 8), near_right = inked(right - (right - left) / 8);
    if (c.points_left) {
      EXPECT_LT(2 * near_left, near_right);
    } else {
      EXPECT_LT(2 * near_right, near_left);
    }
  }
}

TEST(SvgRaster, ThePlatformInterfaceRenders) {
  FakePlatform platform;
  Platform& services = platform;
  auto png = services.render_svg_png(svg_of(560, 400, ""), 3.125f);
  ASSERT_TRUE(png.ok()) << png.error();
  EXPECT_EQ(platform.svg_scales_rendered, std::vector<float>{3.125f});
}

}  // namespace
}  // namespace quarvel
