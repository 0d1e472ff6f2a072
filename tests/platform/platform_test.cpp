#include <gtest/gtest.h>

#include <cstring>

#include "platform/fake_platform.h"
#include "platform/fonts.h"
#include "platform/image_decode.h"
#include "platform/process.h"

namespace quarvel {
namespace {

// A little-endian, uncompressed, 8-bit TIFF of w x h with one strip; when
// `palette` is set it carries a 768-value colour map.
std::vector<std::uint8_t> tiny_tiff(std::uint16_t w, std::uint16_t h, bool palette) {
  std::vector<std::uint8_t> b = {'I', 'I', 42, 0, 8, 0, 0, 0};
  auto u16 = [&](std::uint16_t v) { b.push_back(v & 0xff); b.push_back(v >> 8); };
  auto u32 = [&](std::uint32_t v) { for (int i = 0; i < 4; ++i) b.push_back((v >> (8 * i)) & 0xff); };
  const std::uint16_t n = palette ? 9 : 8;
  const std::uint32_t ifd_end = 8 + 2 + n * 12 + 4;
  const std::uint32_t map_at = ifd_end;
  const std::uint32_t pixels_at = ifd_end + (palette ? 768 * 2 : 0);
  auto entry = [&](std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::uint32_t value) {
    u16(tag); u16(type); u32(count);
    if (type == 3 && count == 1) { u16(static_cast<std::uint16_t>(value)); u16(0); } else { u32(value); }
  };
  u16(n);
  entry(256, 3, 1, w);
  entry(257, 3, 1, h);
  entry(258, 3, 1, 8);
  entry(259, 3, 1, 1);
  entry(262, 3, 1, palette ? 3 : 1);
  entry(273, 4, 1, pixels_at);
  entry(278, 3, 1, h);
  entry(279, 4, 1, std::uint32_t{w} * h);
  if (palette) entry(320, 3, 768, map_at);
  u32(0);
  if (palette) {
    for (int channel = 0; channel < 3; ++channel)
      for (int v = 0; v < 256; ++v) u16(channel == 0 ? static_cast<std::uint16_t>(v * 257) : 0);
  }
  for (std::uint32_t i = 0; i < std::uint32_t{w} * h; ++i) b.push_back(static_cast<std::uint8_t>(i * 40));
  return b;
}

TEST(ImageDecode, PngRoundTripKeepsEveryChannel) {
  RgbaImage image{3, 2, {}};
  for (int i = 0; i < 24; ++i) image.pixels.push_back(static_cast<std::uint8_t>(i * 10));
  auto png = encode_png_rgba(image);
  ASSERT_TRUE(png.ok()) << png.error();
  auto back = decode_image_bytes(*png);
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(back->width, 3u);
  EXPECT_EQ(back->height, 2u);
  EXPECT_EQ(back->pixels, image.pixels);
}

TEST(ImageDecode, GreyAndPaletteTiff) {
  auto grey = decode_image_bytes(tiny_tiff(3, 2, false));
  ASSERT_TRUE(grey.ok()) << grey.error();
  ASSERT_EQ(grey->pixels.size(), 24u);
  EXPECT_EQ(grey->pixels[4 * 1 + 0], 40);  // second pixel, grey 40
  EXPECT_EQ(grey->pixels[4 * 1 + 2], 40);
  EXPECT_EQ(grey->pixels[4 * 1 + 3], 255);

  auto colour = decode_image_bytes(tiny_tiff(3, 2, true));
  ASSERT_TRUE(colour.ok()) << colour.error();
  EXPECT_EQ(colour->pixels[4 * 2 + 0], 80);  // red channel from the map
  EXPECT_EQ(colour->pixels[4 * 2 + 1], 0);
}

TEST(ImageDecode, DamagedInputGivesReasonsNotCrashes) {
  for (std::vector<std::uint8_t> bytes : {std::vector<std::uint8_t>{}, std::vector<std::uint8_t>{1, 2, 3, 4, 5},
                                          std::vector<std::uint8_t>{'I', 'I', 42, 0, 0xff, 0xff, 0, 0}}) {
    auto r = decode_image_bytes(bytes);
    EXPECT_FALSE(r.ok());
    if (!r.ok()) {
      EXPECT_FALSE(r.error().empty());
    }
  }
  auto tiff = tiny_tiff(4, 4, false);
  tiff.resize(tiff.size() - 10);  // strip runs past the end of the file
  auto cut = decode_image_bytes(tiff);
  EXPECT_TRUE(cut.ok() || !cut.error().empty());
}

TEST(Process, CapturesBothStreamsAndStatus) {
  auto r = run_process_captured({"sh", "-c", "printf 'out %s' \"$0\"; printf err >&2; exit 3", "a b"});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->out, "out a b");
  EXPECT_EQ(r->err, "err");
  EXPECT_EQ(r->exit_status, 3);
}

TEST(Process, ArgumentsAreNotInterpretedByAShell) {
  auto r = run_process_captured({"printf", "%s", "$(echo no); rm -rf /nothing"});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->out, "$(echo no); rm -rf /nothing");
}

TEST(Process, MissingProgramIsAnError) {
  auto r = run_process_captured({"quarvel-no-such-program-xyz"});
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().find("quarvel-no-such-program-xyz"), std::string::npos);
  EXPECT_FALSE(run_process_captured({}).ok());
}

TEST(Fonts, BothInterfaceFacesAreEmbeddedWhole) {
  EXPECT_EQ(ui_regular_font().size(), 139512u);
  EXPECT_EQ(ui_bold_font().size(), 137052u);
  // TrueType files begin with the version 1.0 tag.
  EXPECT_EQ(std::memcmp(ui_regular_font().data(), "\0\1\0\0", 4), 0);
}

TEST(FakePlatform, DialogsAnswerInOrderThenCancel) {
  FakePlatform fake;
  fake.open_answers = {std::string("/tmp/a.quarvel")};
  fake.save_answers = {std::nullopt};
  EXPECT_EQ(fake.open_file("Open project", {}), std::optional<std::string>("/tmp/a.quarvel"));
  EXPECT_EQ(fake.open_file("Open project", {}), std::nullopt);
  EXPECT_EQ(fake.save_file("Save", {"CSV", {"csv"}}, "x.csv", ""), std::nullopt);
  EXPECT_EQ(fake.dialog_log, (std::vector<std::string>{"open:Open project", "open:Open project", "save:Save:x.csv"}));
  fake.set_clipboard_text("| a |");
  EXPECT_EQ(fake.clipboard_text(), "| a |");
}

}  // namespace
}  // namespace quarvel

#include <filesystem>
#include <fstream>

#include "platform/file_write.h"
#include "../support/temp_folder.h"

namespace quarvel {
namespace {

TEST(FileWrite, ReplacesWholeAndFailsWithoutTouchingTheOldFile) {
  namespace fs = std::filesystem;
  const quarvel::testing::TempFolder temp;
  const fs::path dir = temp.path;
  const std::string path = (dir / "out.csv").string();
  std::ofstream(path) << "old content that is longer";
  const std::vector<std::uint8_t> bytes = {'n', 'e', 'w'};
  auto ok = write_file_whole(path, bytes);
  ASSERT_TRUE(ok.ok()) << ok.error();
  std::ifstream in(path);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "new");
  EXPECT_TRUE(write_file_whole((dir / "empty.csv").string(), {}).ok());
  EXPECT_EQ(fs::file_size(dir / "empty.csv"), 0u);
  auto bad = write_file_whole((dir / "no-such-folder" / "x.csv").string(), bytes);
  EXPECT_FALSE(bad.ok());
  // No temporary files are left behind.
  int count = 0;
  for (auto& entry : fs::directory_iterator(dir)) count += entry.path().filename().string()[0] == '.';
  EXPECT_EQ(count, 0);
  fs::remove_all(dir);
}

// Saving where the user keeps a link (to a synced or shared folder) writes the
// file the link names; the link itself stays a link.
TEST(FileWrite, WritesThroughSymbolicLinks) {
  namespace fs = std::filesystem;
  struct Link {
    std::string at, names;
  };
  struct Case {
    const char* what;
    std::vector<Link> links;  // made in this order, `at` relative to the test folder
    std::string written;      // the path handed to the writer
    std::string target;       // the file that must hold the bytes
    std::string error;        // or the system's reason the write failed
  };
  const std::string missing = std::strerror(ENOENT), loop = std::strerror(ELOOP);
  const Case cases[] = {
      {"one link", {{"run.quarvel", "real/run.quarvel"}}, "run.quarvel", "real/run.quarvel", ""},
      {"chain of two", {{"first", "second"}, {"second", "real/run.quarvel"}}, "first", "real/run.quarvel", ""},
      {"relative to the link's folder", {{"links/run.quarvel", "../real/run.quarvel"}}, "links/run.quarvel",
       "real/run.quarvel", ""},
      {"dangling, folder exists", {{"new.quarvel", "real/new.quarvel"}}, "new.quarvel", "real/new.quarvel", ""},
      {"dangling, folder missing", {{"lost.quarvel", "gone/lost.quarvel"}}, "lost.quarvel", "", missing},
      {"loop", {{"a", "b"}, {"b", "a"}}, "a", "", loop},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const quarvel::testing::TempFolder temp;
    const fs::path dir = temp.path;
    fs::create_directories(dir / "real");
    fs::create_directories(dir / "links");
    std::ofstream(dir / "real" / "run.quarvel") << "old";
    for (const Link& link : c.links) fs::create_symlink(link.names, dir / link.at);

    const std::vector<std::uint8_t> bytes = {'n', 'e', 'w'};
    auto written = write_file_whole((dir / c.written).string(), bytes);
    for (const Link& link : c.links) {
      ASSERT_TRUE(fs::is_symlink(dir / link.at)) << link.at;
      EXPECT_EQ(fs::read_symlink(dir / link.at), link.names);
    }
    if (!c.error.empty()) {
      ASSERT_FALSE(written.ok());
      EXPECT_EQ(written.error(), c.error);
    } else {
      ASSERT_TRUE(written.ok()) << written.error();
      std::ifstream in(dir / c.target);
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "new");
    }
    // The old file is untouched by a failed write, and no temporary file is left anywhere.
    if (c.target != "real/run.quarvel") {
      std::ifstream in(dir / "real" / "run.quarvel");
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old");
    }
    for (auto& entry : fs::recursive_directory_iterator(dir))
      EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
  }
}

}  // namespace
}  // namespace quarvel
