#include "app/project/project_actions.h"

#include <GLFW/glfw3.h>

#include "app/app_test_support.h"
#include "app/project/project_files.h"
#include "document/doc_json.h"

namespace quarvel {
namespace {

using testing::AppHarness;

constexpr std::string_view OPENING_TEXT =
    "The project has changes that are not saved. Opening another project discards them.";
constexpr std::string_view CLOSING_TEXT = "The project has changes that are not saved. Closing now discards them.";

ProjectAction action(ProjectActionKind kind, std::string path = {}) { return ProjectAction{kind, std::move(path), {}}; }

std::string project_file(const std::string& run_id) {
  Doc doc;
  doc.project = default_project();
  doc.project.meta.run_id = run_id;
  return doc_to_json_pretty(doc);
}

// An App with an edit that is not saved, recorded by a checkpoint.
void make_unsaved_edit(AppHarness& h) {
  h.frames();
  h.app.doc.project.meta.run_id = "unsaved work";
  h.settle();
  ASSERT_TRUE(h.app.dirty);
}

TEST(Guard, NothingToLoseRunsAtOnce) {
  AppHarness h;
  h.frames();
  request_project_action(h.app, action(ProjectActionKind::LoadSyntheticExample));
  EXPECT_FALSE(h.app.pending_action);
  EXPECT_EQ(h.app.doc.project.meta.run_id, "Synthetic example");
  // An edit undone back to the saved state counts as nothing to lose.
  h.app.doc.project.meta.run_id = "edited";
  h.app.doc.project.meta.run_id = "Synthetic example";
  request_project_action(h.app, action(ProjectActionKind::OpenDialog));
  EXPECT_FALSE(h.app.pending_action);
  EXPECT_EQ(h.fake->dialog_log, std::vector<std::string>{"open:"});
}

TEST(Guard, CancelKeepsTheChanges) {
  AppHarness h;
  make_unsaved_edit(h);
  h.click("Load synthetic example", "row");
  ASSERT_TRUE(h.app.pending_action);
  EXPECT_NE(h.find(OPENING_TEXT), nullptr);
  h.click("Cancel");
  EXPECT_FALSE(h.app.pending_action);
  EXPECT_EQ(h.find(OPENING_TEXT), nullptr);
  EXPECT_EQ(h.app.doc.project.meta.run_id, "unsaved work");

  // Escape answers Cancel too.
  h.click("Load synthetic example", "row");
  ASSERT_TRUE(h.app.pending_action);
  h.key(GLFW_KEY_ESCAPE);
  EXPECT_FALSE(h.app.pending_action);
  EXPECT_EQ(h.app.doc.project.meta.run_id, "unsaved work");
}

TEST(Guard, DiscardRunsTheWaitingAction) {
  AppHarness h;
  make_unsaved_edit(h);
  h.click("Load synthetic example", "row");
  ASSERT_TRUE(h.app.pending_action);
  const DrawnItem* discard = h.find("Discard changes");
  const DrawnItem* cancel = h.find("Cancel");
  const DrawnItem* save_first = h.find("Save first");
  ASSERT_TRUE(discard && cancel && save_first);
  // Read from the left: Discard changes, Cancel, Save first.
  EXPECT_LT(discard->rect.Max.x, cancel->rect.Min.x);
  EXPECT_LT(cancel->rect.Max.x, save_first->rect.Min.x);
  h.click("Discard changes");
  EXPECT_FALSE(h.app.pending_action);
  EXPECT_EQ(h.app.doc.project.meta.run_id, "Synthetic example");
  EXPECT_FALSE(has_unsaved_changes(h.app));
  EXPECT_FALSE(h.app.current_file);
}

// The window sizes itself to its content; its button row was placed from the
// room the window had the frame before, so it grew frame after frame (and kept
// the grown size the next time it opened).
TEST(Guard, TheQuestionKeepsTheSizeOfItsContent) {
  AppHarness h;
  make_unsaved_edit(h);
  for (int round = 0; round < 2; ++round) {
    h.click("Load synthetic example", "row");
    ImGuiWindow* window = ImGui::FindWindowByName("Unsaved changes");
    ASSERT_NE(window, nullptr);
    for (int i = 0; i < 120; ++i) {
      h.driver.move_mouse(ImVec2(300.0f + 5.0f * static_cast<float>(i), 420.0f));
      h.frames(1);
      const DrawnItem* text = h.find(OPENING_TEXT);
      const DrawnItem* save_first = h.find("Save first");
      ASSERT_TRUE(text && save_first);
      // As wide as its text with the margins, the row ending where the text ends.
      EXPECT_NEAR(window->Size.x, text->rect.GetWidth() + 2.0f * ImGui::GetStyle().WindowPadding.x, 1.0f) << i;
      EXPECT_NEAR(save_first->rect.Max.x, text->rect.Max.x, 1.0f) << i;
    }
    h.click("Cancel");
  }
}

TEST(Guard, SaveFirstSavesThenRunsAndACancelledSaveKeepsAsking) {
  AppHarness h;
  make_unsaved_edit(h);
  h.click("Load demo session", "row");
  ASSERT_TRUE(h.app.pending_action);
  h.click("Save first");  // no current file: the dialog asks, and is cancelled
  EXPECT_TRUE(h.app.pending_action);
  EXPECT_EQ(h.fake->dialog_log, std::vector<std::string>{"save::project.quarvel"});
  EXPECT_NE(h.find(OPENING_TEXT), nullptr);

  const std::string path = h.temp / "work.quarvel";
  h.fake->save_answers.push_back(path);
  h.click("Save first");
  EXPECT_FALSE(h.app.pending_action);
  EXPECT_NE(testing::read_file(path).find("unsaved work"), std::string::npos);
  EXPECT_EQ(h.app.doc.spots.size(), 25u);
  EXPECT_EQ(h.app.recent, std::vector<std::string>{path});
  EXPECT_FALSE(h.app.current_file);  // the demo session has no file
}

TEST(Guard, SaveFirstThatCannotWriteKeepsTheQuestionOpen) {
  AppHarness h;
  make_unsaved_edit(h);
  h.app.current_file = h.temp / "gone/run.quarvel";
  h.click("Load demo session", "row");
  h.click("Save first");
  EXPECT_TRUE(h.app.pending_action);
  EXPECT_EQ(h.app.status.rfind("Cannot write ", 0), 0u);
  EXPECT_EQ(h.app.doc.project.meta.run_id, "unsaved work");
}

TEST(Guard, CloseWithChangesAsksAndDiscardCloses) {
  AppHarness h;
  make_unsaved_edit(h);
  h.driver.request_close();
  h.frames(1);
  EXPECT_TRUE(h.driver.last_io().cancel_close);
  h.frames(1);
  EXPECT_NE(h.find(CLOSING_TEXT), nullptr);
  // Asking again while the question is open keeps it open.
  h.driver.request_close();
  h.frames(1);
  EXPECT_TRUE(h.driver.last_io().cancel_close);

  // A later request replaces the waiting close: the text follows.
  h.key(GLFW_KEY_O, Mods{.ctrl = true});
  EXPECT_NE(h.find(OPENING_TEXT), nullptr);
  h.app.pending_action = action(ProjectActionKind::Close);
  h.frames(1);

  h.click("Cancel");
  EXPECT_FALSE(h.app.close_confirmed);
  h.driver.request_close();
  h.frames(2);
  const DrawnItem* discard = h.find("Discard changes");
  ASSERT_NE(discard, nullptr);
  h.driver.click(discard->rect.GetCenter(), h.ui);
  EXPECT_TRUE(h.app.close_confirmed);
  EXPECT_TRUE(h.driver.last_io().close);
  h.driver.request_close();
  h.frames(1);
  EXPECT_FALSE(h.driver.last_io().cancel_close);
}

TEST(Guard, CloseWithoutChangesIsLetThrough) {
  AppHarness h;
  h.frames();
  h.driver.request_close();
  h.frames(1);
  EXPECT_FALSE(h.driver.last_io().cancel_close);
  EXPECT_FALSE(h.app.pending_action);
}

TEST(Guard, DroppedProjectWaitsForTheAnswer) {
  AppHarness h;
  make_unsaved_edit(h);
  const std::string path = h.temp / "dropped.json";
  testing::write_file(path, project_file("dropped"));
  h.app.page = Page::Phases;
  h.driver.drop({DroppedFile{path, "dropped.json"}});
  h.frames(2);
  ASSERT_TRUE(h.app.pending_action);
  h.click("Cancel");
  EXPECT_EQ(h.app.doc.project.meta.run_id, "unsaved work");
  h.driver.drop({DroppedFile{path, "dropped.json"}});
  h.frames(2);
  h.click("Discard changes");
  EXPECT_EQ(h.app.doc.project.meta.run_id, "dropped");
  EXPECT_EQ(h.app.status, "Opened " + path + ".");
  EXPECT_EQ(h.app.current_file, std::optional<std::string>(path));
}

TEST(OpenRecent, AMissingFileLeavesTheListAtOnceButNotTheFileOnDisk) {
  AppHarness h;
  h.frames();
  const std::string kept = h.temp / "kept.quarvel";
  const std::string gone = h.temp / "gone.quarvel";
  testing::write_file(kept, project_file("kept"));
  testing::write_file(gone, project_file("gone"));
  set_current_file(h.app, gone);
  set_current_file(h.app, kept);
  ASSERT_EQ(h.app.recent, (std::vector<std::string>{kept, gone}));
  std::filesystem::remove(gone);
  run_project_action(h.app, action(ProjectActionKind::OpenRecent, gone));
  EXPECT_EQ(h.app.status.rfind("Cannot open " + gone + ": ", 0), 0u) << h.app.status;
  EXPECT_EQ(h.app.recent, std::vector<std::string>{kept});
  EXPECT_EQ(h.recent_txt(), kept + "\n" + gone);  // rewritten at the next file made current

  run_project_action(h.app, action(ProjectActionKind::OpenRecent, kept));
  h.frames(1);
  EXPECT_EQ(h.app.status, "Opened " + kept + ".");
  EXPECT_EQ(h.recent_txt(), kept);
}

TEST(OpenRecent, AReadableFileThatIsNoProjectStaysInTheList) {
  AppHarness h;
  h.frames();
  const std::string path = h.temp / "notes.json";
  testing::write_file(path, "[1, 2");
  h.app.recent = {path};
  run_project_action(h.app, action(ProjectActionKind::OpenRecent, path));
  h.frames(1);
  EXPECT_EQ(h.app.status.rfind(path + " is not a project file: ", 0), 0u) << h.app.status;
  EXPECT_EQ(h.app.recent, std::vector<std::string>{path});
}

// The entry chosen is the one opened, even when "Save first" puts the saved
// file at the front of the list between the click and the opening.
TEST(OpenRecent, SaveFirstThatReordersTheListStillOpensTheChosenFile) {
  AppHarness h;
  h.frames();
  const std::string a = h.temp / "a.quarvel", b = h.temp / "b.quarvel", c = h.temp / "c.quarvel";
  testing::write_file(a, project_file("A"));
  testing::write_file(b, project_file("B"));
  h.app.recent = {a, b};
  h.app.current_file = c;  // the open project's own file, not yet in the list
  h.app.doc.project.meta.run_id = "C edited";
  h.settle();
  h.click("Open recent", "row");
  h.click("b.quarvel", "row");  // the second entry
  ASSERT_TRUE(h.app.pending_action);
  h.click("Save first");  // saving c puts it first: b is now the third entry
  EXPECT_NE(testing::read_file(c).find("C edited"), std::string::npos);
  EXPECT_EQ(h.app.doc.project.meta.run_id, "B");
  EXPECT_EQ(h.app.status, "Opened " + b + ".");
  EXPECT_EQ(h.app.recent, (std::vector<std::string>{b, c, a}));
}

}  // namespace
}  // namespace quarvel
