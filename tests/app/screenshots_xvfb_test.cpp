// Runs the script that makes the manual's pictures into a temporary folder:
// the real window under a virtual X server, with a GL context and the real
// fonts, in every scripted state.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/pages/reference/manual_text.h"
#include "platform/image_decode.h"
#include "platform/process.h"
#include "support/temp_folder.h"

namespace quarvel {
namespace {

namespace fs = std::filesystem;

std::optional<RgbaImage> load_png(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto image = decode_image_bytes(bytes);
  if (!image) return std::nullopt;
  return std::move(*image);
}

// The share of pixels that differ between two pictures of the same size.
double differing_share(const RgbaImage& a, const RgbaImage& b) {
  std::size_t differing = 0;
  for (std::size_t i = 0; i < a.pixels.size(); i += 4)
    if (a.pixels[i] != b.pixels[i] || a.pixels[i + 1] != b.pixels[i + 1] || a.pixels[i + 2] != b.pixels[i + 2])
      ++differing;
  return static_cast<double>(differing) / static_cast<double>(a.pixels.size() / 4);
}

TEST(ScreenshotsUnderXvfb, EveryStateRendersAndDiffersFromTheEmptyPage) {
  const fs::path program = fs::path(QUARVEL_BINARY_DIR) / "quarvel-screenshots";
  if (!fs::exists(program)) GTEST_SKIP() << "quarvel-screenshots is not built";
  auto xvfb = run_process_captured({"sh", "-c", "command -v xvfb-run"});
  if (!xvfb.ok() || xvfb->exit_status != 0) GTEST_SKIP() << "xvfb-run is not installed";
  const fs::path script = fs::path(QUARVEL_TEST_DATA_DIR).parent_path().parent_path() / "scripts" / "screenshots.sh";
  const testing::TempFolder temp;
  auto run = run_process_captured(
      {"timeout", "500", "bash", script.string(), "--program", program.string(), temp.path.string(), "--empty"});
  ASSERT_TRUE(run.ok()) << run.error();
  ASSERT_EQ(run->exit_status, 0) << run->out << run->err;

  const auto empty = load_png(temp.path / "00-empty-page.png");
  ASSERT_TRUE(empty);
  for (const ManualPicture& picture : manual_pictures()) {
    const fs::path path = temp.path / std::string(picture.name);
    const auto shot = load_png(path);
    ASSERT_TRUE(shot) << path;
    EXPECT_EQ(shot->width, 1280u) << picture.name;
    EXPECT_EQ(shot->height, 760u) << picture.name;
    EXPECT_LE(fs::file_size(path), 310u * 1024u) << picture.name;
    EXPECT_GT(differing_share(*shot, *empty), 0.002) << picture.name << " looks like the empty page";
  }
}

}  // namespace
}  // namespace quarvel
