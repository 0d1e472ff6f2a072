// Starts the real program in a virtual X server (Mesa's software OpenGL),
// lets it draw a few frames in each theme and checks the saved pictures.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/widgets/theme.h"
#include "platform/image_decode.h"
#include "platform/process.h"
#include "support/temp_folder.h"

namespace quarvel {
namespace {

namespace fs = std::filesystem;

Rgba pixel(const RgbaImage& image, int x, int y) {
  const std::uint8_t* p = &image.pixels[(static_cast<std::size_t>(y) * image.width + x) * 4];
  return Rgba{p[0], p[1], p[2], 255};
}

RgbaImage load_png(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto image = decode_image_bytes(bytes);
  EXPECT_TRUE(image.ok()) << path;
  return image.ok() ? *image : RgbaImage{};
}

TEST(WindowUnderXvfb, DrawsSidebarStatusBarAndPageInBothThemes) {
  const fs::path program = fs::path(QUARVEL_BINARY_DIR) / "quarvel";
  if (!fs::exists(program)) GTEST_SKIP() << "the quarvel program is not built";
  auto xvfb = run_process_captured({"sh", "-c", "command -v xvfb-run"});
  if (!xvfb.ok() || xvfb->exit_status != 0) GTEST_SKIP() << "xvfb-run is not installed";
  const quarvel::testing::TempFolder temp;
  const fs::path dir = temp.path;
  const std::string prefix = (dir / "shot").string();
  ::setenv("QUARVEL_SCREENSHOT", prefix.c_str(), 1);
  ::setenv("QUARVEL_SCREENSHOT_FRAMES", "6", 1);
  // The X server and Mesa keep memory until exit that is not ours to free.
  ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
  auto run = run_process_captured({"timeout", "120", "xvfb-run", "-a", "-s", "-screen 0 1400x900x24",
                                   program.string()});
  ::unsetenv("QUARVEL_SCREENSHOT");
  ASSERT_TRUE(run.ok()) << run.error();
  ASSERT_EQ(run->exit_status, 0) << run->out << run->err;

  for (bool dark : {true, false}) {
    const RgbaImage shot = load_png(prefix + (dark ? "-dark.png" : "-light.png"));
    ASSERT_EQ(shot.width, 1280u);
    ASSERT_EQ(shot.height, 760u);
    const Palette p = palette_for(dark);
    EXPECT_EQ(pixel(shot, 120, 600), p.panel) << "sidebar, dark " << dark;
    EXPECT_EQ(pixel(shot, 1000, 752), p.panel) << "status bar, dark " << dark;
    EXPECT_EQ(pixel(shot, 900, 500), p.bg) << "page, dark " << dark;
    EXPECT_EQ(pixel(shot, 236 - 1, 300), p.line) << "sidebar edge, dark " << dark;
    // The page title is drawn in the text colour somewhere in its line.
    bool title = false;
    for (int x = 258; x < 400 && !title; ++x)
      for (int y = 22; y < 48 && !title; ++y) title = pixel(shot, x, y) == p.text;
    EXPECT_TRUE(title) << "page title, dark " << dark;
  }
  fs::remove_all(dir);
}

#ifdef QUARVEL_CLOSE_REQUEST_TOOL
// A window manager's close request (a WM_DELETE_WINDOW client message) to a
// window that has settled and waits for input, with nothing unsaved: the one
// request closes it, every time.
TEST(WindowUnderXvfb, OneCloseRequestClosesAWindowWithNothingUnsaved) {
  const fs::path program = fs::path(QUARVEL_BINARY_DIR) / "quarvel";
  if (!fs::exists(program)) GTEST_SKIP() << "the quarvel program is not built";
  auto xvfb = run_process_captured({"sh", "-c", "command -v xvfb-run"});
  if (!xvfb.ok() || xvfb->exit_status != 0) GTEST_SKIP() << "xvfb-run is not installed";
  ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
  for (const char* settle : {"2", "0.3", "3"}) {
    auto run = run_process_captured({"timeout", "300", "xvfb-run", "-a", "-s", "-screen 0 1400x900x24",
                                     QUARVEL_CLOSE_REQUEST_TOOL, "Quarvel", settle, program.string()});
    ASSERT_TRUE(run.ok()) << run.error();
    EXPECT_EQ(run->exit_status, 0) << "settled " << settle << " s: " << run->out << run->err;
    EXPECT_NE(run->out.find("closed with status 0"), std::string::npos) << run->out;
  }
}
#endif

}  // namespace
}  // namespace quarvel
