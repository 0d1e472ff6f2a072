/*
 * Checks how files are picked and saved, with a fake platform that answers the dialogs from queued
 * paths and logs what was asked. Picked files travel through a FileChannel, which the tests empty
 * to see what arrived. Saving returns its outcome directly, as written, cancelled or failed. Real
 * files in a temporary folder stand behind the paths, so reading and writing are exercised too.
 */
#include "app/project/file_dialogs.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "platform/fake_platform.h"

namespace quarvel {
namespace {

namespace fs = std::filesystem;

// Owns a fresh folder and deletes it with its contents at the end of the test.
struct TempFolder {
  fs::path path;
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "quarvel-pick-XXXXXX").string();
    // mkdtemp replaces the X's in place, so it needs a writable buffer.
    path = ::mkdtemp(pattern.data());
  }
  ~TempFolder() { fs::remove_all(path); }
  std::string file(const std::string& name, const std::string& content) const {
    // The temporary stream closes at the end of this statement, so the content is on disk before
    // the path is returned.
    std::ofstream(path / name, std::ios::binary) << content;
    return (path / name).string();
  }
};

TEST(PickFiles, EachKindAsksWithItsFiltersAndSelection) {
  const FileFilter all{"All files", {"*"}};
  struct Case {
    FileKind kind;
    const char* dialog;
    FileFilter first;
  } cases[] = {
      {FileKind::Project, "open:", {"Quarvel project", {"quarvel", "json"}}},
      {FileKind::Table, "open-many:", {"Tables", {"csv", "txt", "tsv", "xlsx", "xlsm", "xlsb", "xls", "ods"}}},
      {FileKind::Series, "open-many:", {"Quarvel project or series", {"quarvel", "json", "quarvel-series"}}},
  };
  // A new platform for each case keeps its log to a single dialog.
  for (const auto& c : cases) {
    FakePlatform platform;
    FileChannel channel;
    pick_files(platform, channel, c.kind);  // cancelled
    ASSERT_EQ(platform.dialog_log, std::vector<std::string>{c.dialog});
    // The kind's own filter comes first and "All files" last.
    EXPECT_EQ(platform.last_filters, (std::vector<FileFilter>{c.first, all}));
    EXPECT_TRUE(channel.empty());
  }
}

TEST(PickFiles, UnreadableFileIsSkippedAndTheOthersKeepTheirOrder) {
  TempFolder dir;
  FakePlatform platform;
  FileChannel channel;
  const std::string first = dir.file("a.csv", "SiO2\n50\n");
  const std::string third = dir.file("c.csv", "");
  // Three paths are chosen but the middle one does not exist, so two picks arrive, a.csv before
  // c.csv.
  platform.open_many_answers.push_back({first, (dir.path / "missing.csv").string(), third});
  pick_files(platform, channel, FileKind::Table);
  auto picks = channel.take_all();
  ASSERT_EQ(picks.size(), 2u);
  EXPECT_EQ(picks[0].path, first);
  EXPECT_EQ(picks[0].kind, FileKind::Table);
  EXPECT_TRUE(picks[0].bytes.empty());  // tables are read on the file reading worker
  EXPECT_EQ(picks[1].path, third);  // an empty file still travels; the next frame decides
}

TEST(PickFiles, ProjectPickSendsOneMessage) {
  TempFolder dir;
  FakePlatform platform;
  FileChannel channel;
  const std::string path = dir.file("run.quarvel", "{}");
  platform.open_answers.push_back(path);
  pick_files(platform, channel, FileKind::Project);
  auto picks = channel.take_all();
  ASSERT_EQ(picks.size(), 1u);
  EXPECT_EQ(picks[0].path, path);
  EXPECT_EQ(picks[0].kind, FileKind::Project);
}

TEST(SaveBytesDialog, FilterIsTheExtensionInUnicodeCapitals) {
  // The extension is what follows the last dot, so "a.b.Straße" gives "Straße"; a name without a
  // dot is used whole.
  const struct {
    std::string proposed, filter, extension;
  } cases[] = {
      {"mass_balance_report.csv", "CSV", "csv"},
      {"runs.quarvel-series", "QUARVEL-SERIES", "quarvel-series"},
      {"report", "REPORT", "report"},
      {"a.b.Straße", "STRASSE", "Straße"},  // one letter becomes two
      {"daten.\xC7\x86", "\xC7\x84", "\xC7\x86"},   // dz with caron: its own capital, not its title case
  };
  for (const auto& c : cases) {
    FakePlatform platform;
    // No answer is queued, so the dialog counts as cancelled, but its filters are still recorded.
    EXPECT_EQ(save_bytes_dialog(platform, c.proposed, {}).outcome, SaveOutcome::Cancelled);
    EXPECT_EQ(platform.dialog_log, std::vector<std::string>{"save::" + c.proposed});
    EXPECT_EQ(platform.last_filters, (std::vector<FileFilter>{{c.filter, {c.extension}}})) << c.proposed;
  }
}

TEST(SaveBytesDialog, WritesTheBytesWhereTheUserSaid) {
  TempFolder dir;
  FakePlatform platform;
  const std::string path = (dir.path / "table.csv").string();
  platform.save_answers.push_back(path);
  const std::vector<std::uint8_t> bytes = {'a', ',', 'b', '\n'};
  const SaveResult saved = save_bytes_dialog(platform, "table.csv", bytes);
  EXPECT_EQ(saved.outcome, SaveOutcome::Written);
  EXPECT_EQ(saved.path, path);
  // Binary mode keeps the line end as the one byte that was written.
  std::ifstream in(path, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "a,b\n");

  // The parent folder does not exist, so the write fails; the result still names the chosen path
  // and carries an error text.
  const std::string nowhere = (dir.path / "missing" / "table.csv").string();
  platform.save_answers.push_back(nowhere);
  const SaveResult failed = save_bytes_dialog(platform, "table.csv", bytes);
  EXPECT_EQ(failed.outcome, SaveOutcome::Failed);
  EXPECT_EQ(failed.path, nowhere);
  EXPECT_FALSE(failed.error.empty());
}

}  // namespace
}  // namespace quarvel
