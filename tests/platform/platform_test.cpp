#include <gtest/gtest.h>

#include <cstring>

#include "platform/fake_platform.h"
#include "platform/fonts.h"
#include "platform/process.h"

namespace quarvel {
namespace {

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
