/*
 * Checks where the recent list is kept and how it is read, reordered and written, without an app
 * around it. The path is worked out from variables passed in through a lookup function, so a map
 * replaces the process environment, while the list functions work on real files in a TempFolder.
 * Reading keeps however many entries the file has; the limit of eight is applied by push_recent. A
 * failed read shows as an empty list.
 */
#include "app/project/recent_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include <stdlib.h>

namespace quarvel {
namespace {

namespace fs = std::filesystem;

// The lambda owns a copy of the map, so it can outlive the argument. An absent name gives nullopt
// and a variable set to nothing gives an empty string, two cases the path test tells apart.
EnvLookup env_of(std::map<std::string, std::string> vars) {
  return [vars](const std::string& name) -> std::optional<std::string> {
    auto found = vars.find(name);
    if (found == vars.end()) return std::nullopt;
    return found->second;
  };
}

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Owns a fresh folder for one test. mkdtemp replaces the X characters in place, so it needs a
// writable string. Do not copy an object: the first destructor to run would remove the folder for
// both.
struct TempFolder {
  fs::path path;
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "quarvel-recent-XXXXXX").string();
    path = ::mkdtemp(pattern.data());
  }
  ~TempFolder() { fs::remove_all(path); }
};

TEST(RecentFilePath, ConfigHomeThenHomeDotConfigThenNone) {
  struct Case {
    std::map<std::string, std::string> vars;
    std::optional<std::string> expected;
  } cases[] = {
      {{{"XDG_CONFIG_HOME", "/cfg"}, {"HOME", "/home/u"}}, "/cfg/Quarvel/recent.txt"},
      {{{"HOME", "/home/u"}}, "/home/u/.config/Quarvel/recent.txt"},
      // An empty variable is no folder: the list must not land where the program was started.
      {{{"XDG_CONFIG_HOME", ""}, {"HOME", "/home/u"}}, "/home/u/.config/Quarvel/recent.txt"},
      {{{"HOME", ""}}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(recent_file_path(env_of(c.vars)), c.expected);
}

TEST(RecentList, ReadSkipsEmptyLinesDropsCarriageReturnsKeepsBlanks) {
  TempFolder dir;
  const fs::path file = dir.path / "recent.txt";
  // The carriage return has to go before the test for emptiness, or the line holding only "\r"
  // would become an entry. The last path has no line feed and still counts.
  std::ofstream(file, std::ios::binary) << "/a/one.quarvel\r\n\n  /b/two.json\r\n\r\n/c/three.quarvel";
  EXPECT_EQ(read_recent_list(file.string()),
            (std::vector<std::string>{"/a/one.quarvel", "  /b/two.json", "/c/three.quarvel"}));
}

TEST(RecentList, MissingOrNonUtf8FileGivesNoEntries) {
  TempFolder dir;
  EXPECT_TRUE(read_recent_list((dir.path / "absent.txt").string()).empty());
  const fs::path bad = dir.path / "bad.txt";
  // The byte 0xff cannot occur in UTF-8, and it costs the whole file, including the good first
  // line.
  std::ofstream(bad, std::ios::binary) << "/ok.quarvel\n/bad\xff.quarvel";
  EXPECT_TRUE(read_recent_list(bad.string()).empty());
}

TEST(RecentList, HandEditedListIsReadWholeAndCutToEightAtTheNextPush) {
  TempFolder dir;
  const fs::path file = dir.path / "recent.txt";
  {
    // The inner block closes the stream, so all twelve lines are on disk before the read.
    std::ofstream out(file, std::ios::binary);
    for (int i = 0; i < 12; ++i) out << "/runs/r" << i << ".quarvel\n";
  }
  auto entries = read_recent_list(file.string());
  ASSERT_EQ(entries.size(), 12u);
  push_recent(entries, "/runs/new.quarvel");
  ASSERT_EQ(entries.size(), 8u);
  EXPECT_EQ(entries.front(), "/runs/new.quarvel");
  // The new entry and r0 to r6 make eight; r7 to r11 are cut.
  EXPECT_EQ(entries.back(), "/runs/r6.quarvel");
}

TEST(RecentList, PushMovesAnExistingEntryToTheFrontAndComparesCase) {
  std::vector<std::string> entries{"/a/X.quarvel", "/a/y.quarvel", "/a/x.quarvel"};
  push_recent(entries, "/a/x.quarvel");
  // Only the exact match moves, so the entry differing in case stays and the list still has three
  // entries.
  EXPECT_EQ(entries, (std::vector<std::string>{"/a/x.quarvel", "/a/X.quarvel", "/a/y.quarvel"}));
}

TEST(RecentList, WriteCreatesTheFolderAndJoinsWithLineFeedsOnly) {
  TempFolder dir;
  const fs::path file = dir.path / "deep" / "Quarvel" / "recent.txt";
  write_recent_list(file.string(), {"/a.quarvel", "/b.quarvel", "/c.quarvel"});
  EXPECT_EQ(read_all(file), "/a.quarvel\n/b.quarvel\n/c.quarvel");
  EXPECT_EQ(read_recent_list(file.string()), (std::vector<std::string>{"/a.quarvel", "/b.quarvel", "/c.quarvel"}));
}

// A plain file in the middle of the path stops even root, which permission bits would not. An
// exception from the write would fail this test.
TEST(RecentList, WriteIntoAnUnwritablePlaceIsIgnored) {
  TempFolder dir;
  const fs::path blocker = dir.path / "file";
  std::ofstream(blocker) << "x";
  // The folder would have to be created inside a plain file.
  write_recent_list((blocker / "Quarvel" / "recent.txt").string(), {"/a.quarvel"});
  EXPECT_FALSE(fs::exists(blocker / "Quarvel"));
}

}  // namespace
}  // namespace quarvel
