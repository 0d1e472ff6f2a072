#include "platform/file_write.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>

#include "../support/ordinary_user.h"
#include "../support/temp_folder.h"

// Every call of umask() in this program passes here, so a test can see that
// the writer never sets it (setting it is the only way the call reads it,
// and another thread saving at that moment would create its file with the
// wrong permissions). The real function still answers.
namespace {
std::atomic<int> umask_calls{0};
}
extern "C" mode_t umask(mode_t mask) noexcept {
  ++umask_calls;
  static const auto real = reinterpret_cast<mode_t (*)(mode_t)>(::dlsym(RTLD_NEXT, "umask"));
  return real(mask);
}

namespace quarvel {
namespace {

namespace fs = std::filesystem;

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

mode_t mode_of(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

ino_t inode_of(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

void expect_no_temporary_files(const fs::path& dir) {
  for (const auto& entry : fs::recursive_directory_iterator(dir))
    EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
}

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

// What the permissions of a file and its folder allow an ordinary user: a
// read-only file stays as it is (the rename would have replaced it), a
// writable file in a folder that refuses new names is written in place.
TEST(FileWrite, ProtectedFilesAndFoldersOfAnOrdinaryUser) {
  struct Case {
    const char* what;
    mode_t folder;
    std::optional<mode_t> file;  // none: no file there yet
    std::string error;           // the system's reason, or empty when written
    bool in_place;               // written into the same file, not replaced by a new one
    bool owned_by_another = false;  // needs a root test run to set up
  };
  const std::string denied = std::strerror(EACCES);
  const Case cases[] = {
      {"read-only file", 0777, 0444, denied, false},
      {"read-only file in a read-only folder", 0555, 0444, denied, false},
      {"new file in a read-only folder", 0555, std::nullopt, denied, false},
      {"writable file in a read-only folder", 0555, 0666, "", true},
      {"another user's writable file in a sticky folder", 01777, 0666, "", true, true},
      {"writable file in a writable folder", 0777, 0666, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.owned_by_another && !quarvel::testing::running_as_root()) continue;
    const quarvel::testing::TempFolder temp;
    const fs::path dir = temp.path / "folder";
    const fs::path file = dir / "old.xlsx";
    fs::create_directory(dir);
    if (c.file) {
      std::ofstream(file) << "old";
      ASSERT_EQ(::chmod(file.c_str(), *c.file), 0);
    }
    ASSERT_EQ(::chmod(temp.path.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(dir.c_str(), c.folder), 0);
    const ino_t inode = inode_of(file);

    const auto child = quarvel::testing::run_as_ordinary_user([&](int out) {
      const std::vector<std::uint8_t> bytes = {'n', 'e', 'w'};
      const Result<bool> written = write_file_whole(file.string(), bytes);
      quarvel::testing::write_text(out, written ? "written" : written.error());
      return 0;
    });
    ASSERT_EQ(child.exit_status, 0);
    EXPECT_EQ(child.output, c.error.empty() ? "written" : c.error);
    if (!c.error.empty()) {
      if (c.file) {
        EXPECT_EQ(read_text(file), "old");
        EXPECT_EQ(mode_of(file), *c.file);
      } else {
        EXPECT_FALSE(fs::exists(file));
      }
    } else {
      EXPECT_EQ(read_text(file), "new");
      EXPECT_EQ(mode_of(file), *c.file);
      if (c.in_place) {
        EXPECT_EQ(inode_of(file), inode);
      }
    }
    expect_no_temporary_files(dir);
    ::chmod(dir.c_str(), 0755);  // so that the folder can be removed
  }
}

TEST(FileWrite, NewFilesFollowTheUmaskWhichIsNeverChanged) {
  const quarvel::testing::TempFolder temp;
  const auto set_umask = [](mode_t mask) { return static_cast<mode_t>(::syscall(SYS_umask, mask)); };
  const mode_t before = set_umask(027);
  umask_calls = 0;
  const std::vector<std::uint8_t> bytes = {'n', 'e', 'w'};
  ASSERT_TRUE(write_file_whole(temp / "new.csv", bytes).ok());
  std::ofstream(temp / "kept.csv") << "old";
  ASSERT_EQ(::chmod((temp / "kept.csv").c_str(), 0604), 0);
  ASSERT_TRUE(write_file_whole(temp / "kept.csv", bytes).ok());
  set_umask(before);

  EXPECT_EQ(mode_of(temp / "new.csv"), 0640u);
  EXPECT_EQ(mode_of(temp / "kept.csv"), 0604u);
  EXPECT_EQ(read_text(temp / "kept.csv"), "new");
  EXPECT_EQ(umask_calls, 0);
}

}  // namespace
}  // namespace quarvel
