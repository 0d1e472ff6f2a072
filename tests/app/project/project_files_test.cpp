/*
 * Drives saving, reopening and the recent list through an AppHarness whose fake platform answers
 * file dialogs from queues the tests fill. Saves start from key presses or from save_project, and
 * the outcome is read from the app's status, current file, recent list and unsaved state, then
 * compared with the bytes on disk. A dialog answer has to be queued before the save that uses it,
 * because an empty queue counts as a cancelled dialog. The failure cases share one rule: a save
 * that did not reach the disk leaves the project unsaved and the earlier file untouched.
 */
#include "app/project/project_files.h"

#include <GLFW/glfw3.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include "app/app_test_support.h"
#include "app/project/examples.h"
#include "app/project/project_actions.h"
#include "app/shell/start.h"
#include "document/doc_json.h"
#include "support/ordinary_user.h"

namespace quarvel {
namespace {

using testing::AppHarness;
using testing::read_file;

TEST(SaveProject, NewProjectAsksProposesAndThenWritesWithoutAsking) {
  AppHarness h;
  h.frames();
  const std::string path = h.temp / "r12.quarvel";
  h.fake->save_answers.push_back(path);
  h.key(GLFW_KEY_S, Mods{.ctrl = true});
  EXPECT_EQ(h.fake->dialog_log, std::vector<std::string>{"save::project.quarvel"});
  EXPECT_EQ(h.fake->last_filters, (std::vector<FileFilter>{{"Quarvel project", {"quarvel", "json"}}}));
  EXPECT_EQ(h.fake->last_start_folder, "");
  EXPECT_EQ(h.app.status, "Saved " + path + ".");
  EXPECT_EQ(h.app.current_file, std::optional<std::string>(path));
  EXPECT_EQ(h.app.recent, std::vector<std::string>{path});
  // One entry is written without a line feed after it, so the file is exactly the path.
  EXPECT_EQ(h.recent_txt(), path);

  // No further answer is queued: if this save asked again, the dialog would be cancelled and R12
  // would not reach the file.
  h.app.doc.project.meta.run_id = "R12";
  h.key(GLFW_KEY_S, Mods{.ctrl = true});
  EXPECT_EQ(h.fake->dialog_log.size(), 1u);  // no second dialog
  EXPECT_NE(read_file(path).find("\"run_id\": \"R12\""), std::string::npos);
  EXPECT_EQ(h.app.recent, std::vector<std::string>{path});

  // Save as proposes the current name in its folder.
  h.key(GLFW_KEY_S, Mods{.ctrl = true, .shift = true});
  // This dialog is cancelled for want of an answer; only the proposed name and start folder matter
  // here.
  EXPECT_EQ(h.fake->dialog_log.back(), "save::r12.quarvel");
  EXPECT_EQ(h.fake->last_start_folder, h.temp.path.string());
}

TEST(SaveProject, SavedFileReopensToTheSameDocumentByteForByte) {
  AppHarness h;
  h.frames();
  run_project_action(h.app, ProjectAction{ProjectActionKind::LoadDemoSession, {}, {}});
  h.app.doc.spots[3].phase = "Olivine";
  h.app.doc.spots[3].include = true;
  // 0.1 has no exact binary form, so the number text must carry enough digits to read back as the
  // same float; 10.5 and 20.25 are exact.
  h.app.doc.rulers.push_back(Ruler{"demo_session/image001.png", {10.5f, 20.25f}, {0.1f, 3.0f}});
  // The quote, backslash and tab must be escaped in JSON, and the last letter takes more than one
  // byte in UTF-8.
  h.app.doc.project.meta.notes = "quote \" backslash \\ tab \t é";
  const std::string first = h.temp / "run.quarvel";
  h.fake->save_answers.push_back(first);
  save_project(h.app, false);
  const std::string written = read_file(first);
  ASSERT_FALSE(written.empty());
  EXPECT_EQ(written.front(), '{');
  EXPECT_EQ(written.back(), '}');
  EXPECT_NE(written.find("\n  \"project\": {\n    \"software\""), std::string::npos);
  // An empty list stays on one line even in the indented layout.
  EXPECT_NE(written.find("\"decisions\": [],"), std::string::npos);
  auto parsed = doc_from_json_str(written);
  ASSERT_TRUE(parsed) << parsed.error();
  // The file holds the indented text and saved_json the text of doc_to_json, so the two are
  // compared by way of the parsed document.
  EXPECT_EQ(doc_to_json(*parsed), h.app.saved_json);

  // Open it in a fresh program and save it elsewhere: the same bytes.
  AppHarness other;
  other.frames();
  other.fake->open_answers.push_back(first);
  other.key(GLFW_KEY_O, Mods{.ctrl = true});
  EXPECT_EQ(other.app.status, "Opened " + first + ".");
  EXPECT_EQ(doc_to_json(other.app.doc), h.app.saved_json);
  EXPECT_FALSE(has_unsaved_changes(other.app));
  const std::string second = other.temp / "copy.quarvel";
  other.fake->save_answers.push_back(second);
  // Passing true asks for a place even though opening set a current file; false would write back
  // to the first file.
  save_project(other.app, true);
  EXPECT_EQ(read_file(second), written);
}

TEST(SaveProject, FailedWritesSayWhyAndKeepTheProjectUnsaved) {
  AppHarness h;
  h.frames();
  h.app.doc.project.meta.run_id = "keep me";
  h.settle();
  ASSERT_TRUE(h.app.dirty);

  // The current file's folder is gone.
  const std::string gone = h.temp / "gone/run.quarvel";
  // With a current file set, Ctrl+S writes without a dialog, and saving does not create the
  // missing folder.
  h.app.current_file = gone;
  h.key(GLFW_KEY_S, Mods{.ctrl = true});
  EXPECT_EQ(h.app.status.rfind("Cannot write " + gone + ": ", 0), 0u) << h.app.status;
  // The status must be longer than its prefix, which proves that a reason follows the colon.
  EXPECT_GT(h.app.status.size(), ("Cannot write " + gone + ": ").size());
  EXPECT_TRUE(h.app.dirty);
  EXPECT_TRUE(h.app.recent.empty());

  // A place chosen in the dialog that cannot be written is reported too, not
  // taken for a cancelled dialog.
  const std::string nowhere = h.temp / "missing/other.quarvel";
  h.fake->save_answers.push_back(nowhere);
  h.key(GLFW_KEY_S, Mods{.ctrl = true, .shift = true});
  EXPECT_EQ(h.app.status.rfind("Cannot write " + nowhere + ": ", 0), 0u) << h.app.status;
  // The current file moves to the chosen place only once the write succeeds, so it still names the
  // earlier path.
  EXPECT_EQ(h.app.current_file, std::optional<std::string>(gone));
  EXPECT_TRUE(has_unsaved_changes(h.app));

  // A cancelled dialog changes nothing.
  h.app.status = "unchanged";
  h.key(GLFW_KEY_S, Mods{.ctrl = true, .shift = true});
  EXPECT_EQ(h.app.status, "unchanged");
}

// Save once replaced a project file the user may not write (the rename of
// the temporary file beside it went through); it is refused with the
// system's reason, as an ordinary user meets it.
TEST(SaveProject, AReadOnlyProjectFileIsRefusedAndKeptAsItWas) {
  AppHarness h;
  h.frames();
  const std::string path = h.temp / "run.quarvel";
  std::ofstream(path) << "old";
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  // The folder is open to everyone, so the ordinary user could create and rename files in it; the
  // refusal has to come from the 0444 mode of the file itself.
  ASSERT_EQ(::chmod(h.temp.path.c_str(), 0777), 0);
  h.app.current_file = path;
  h.app.doc.project.meta.run_id = "R9";
  // Root passes permission checks, hence the ordinary user. The save happens in the child's copy
  // of the app, so its status comes back as output and its unsaved state as the exit status, 0
  // meaning still unsaved.
  const auto child = testing::run_as_ordinary_user([&](int out) {
    save_project(h.app, false);
    testing::write_text(out, h.app.status);
    return has_unsaved_changes(h.app) ? 0 : 1;
  });
  EXPECT_EQ(child.exit_status, 0) << "the project counts as saved";
  EXPECT_EQ(child.output, "Cannot write " + path + ": Permission denied");
  EXPECT_EQ(read_file(path), "old");
}

TEST(SaveProject, SaveThroughALinkWritesTheFileItNamesAndKeepsTheLink) {
  namespace fs = std::filesystem;
  AppHarness h;
  h.frames();
  fs::create_directories(h.temp.path / "synced");
  const std::string real = h.temp / "synced/run.quarvel";
  const std::string link = h.temp / "run.quarvel";
  fs::create_symlink(real, link);  // dangling until the first save
  h.app.current_file = link;
  h.app.doc.project.meta.run_id = "R7";
  save_project(h.app, false);
  // The status names the path the user knows, the link, and not the file behind it.
  EXPECT_EQ(h.app.status, "Saved " + link + ".");
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_NE(read_file(real).find("\"run_id\": \"R7\""), std::string::npos);

  // The first save had to create the target; this one replaces an existing target, where a rename
  // onto the link's own path would turn the link into a plain file.
  h.app.doc.project.meta.run_id = "R8";
  save_project(h.app, false);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(fs::read_symlink(link), real);
  EXPECT_NE(read_file(real).find("\"run_id\": \"R8\""), std::string::npos);
  EXPECT_FALSE(has_unsaved_changes(h.app));
}

TEST(SaveProject, AnInterruptedSaveLeavesThePreviousFileWhole) {
  AppHarness h;
  h.frames();
  const std::string path = h.temp / "run.quarvel";
  h.fake->save_answers.push_back(path);
  save_project(h.app, false);
  const std::string before = read_file(path);
  // The first version must fit under the 8192-byte limit set below, so that only the enlarged one
  // fails.
  ASSERT_LT(before.size(), 8000u);
  // The disk "fills up" part way through the next save.
  for (int i = 0; i < 40; ++i) h.app.doc.project.meta.notes += "a long note that makes the file larger. ";
  h.app.doc.project.phases.resize(30);
  // Writing past RLIMIT_FSIZE raises SIGXFSZ, which ends the process by default; when it is
  // ignored, the write fails with an error that save_project can report.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  ::getrlimit(RLIMIT_FSIZE, &old);
  rlimit small = old;
  // Only the soft limit is lowered, so the old value can be put back without privileges. It
  // applies to the whole process, which is why it is restored before the checks.
  small.rlim_cur = 8192;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  save_project(h.app, false);
  ::setrlimit(RLIMIT_FSIZE, &old);
  EXPECT_EQ(h.app.status.rfind("Cannot write " + path + ": ", 0), 0u) << h.app.status;
  EXPECT_EQ(read_file(path), before);
  EXPECT_TRUE(has_unsaved_changes(h.app));
}

TEST(RecentFiles, NineSavesKeepTheLastEightNewestFirst) {
  AppHarness h;
  h.frames();
  for (int i = 1; i <= 9; ++i) {
    h.fake->save_answers.push_back(h.temp / ("r" + std::to_string(i) + ".quarvel"));
    // Passing true makes every round take its own answer. After nine saves the list runs from r9
    // down to r2, and r1 has dropped out.
    save_project(h.app, true);
  }
  ASSERT_EQ(h.app.recent.size(), 8u);
  EXPECT_EQ(h.app.recent.front(), h.temp / "r9.quarvel");
  EXPECT_EQ(h.app.recent.back(), h.temp / "r2.quarvel");
  const std::string text = h.recent_txt();
  // Eight entries joined by line feeds have seven of them.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 7);
  EXPECT_EQ(text.substr(0, text.find('\n')), h.temp / "r9.quarvel");
}

TEST(RecentFiles, StartUpReadsTheListAndTheNextFileMadeCurrentRewritesIt) {
  AppHarness h;
  testing::fs::create_directories(h.temp.path / "config" / "Quarvel");
  testing::write_file(h.temp / "config/Quarvel/recent.txt", "/runs/a.quarvel\r\n\n/runs/b.json\n");
  read_start_recent(h.app);
  EXPECT_EQ(h.app.recent, (std::vector<std::string>{"/runs/a.quarvel", "/runs/b.json"}));
  // The entry moves from second to first place, and the list is written during the call, with no
  // frame run. Neither path has to exist.
  set_current_file(h.app, "/runs/b.json");
  EXPECT_EQ(h.recent_txt(), "/runs/b.json\n/runs/a.quarvel");
}

TEST(RecentFiles, WithoutAConfigurationFolderTheListLivesInMemoryOnly) {
  AppHarness h;
  // Without variables there is no configuration path, so the list has nowhere to be written.
  h.fake->environment.clear();
  h.frames();
  h.fake->save_answers.push_back(h.temp / "a.quarvel");
  save_project(h.app, false);
  EXPECT_EQ(h.app.recent.size(), 1u);
  EXPECT_FALSE(testing::fs::exists(h.temp.path / "config"));
}

}  // namespace
}  // namespace quarvel
