#include "app/project/history.h"

#include <GLFW/glfw3.h>

#include <cstdio>

#include "app/app_test_support.h"
#include "document/doc_json.h"

namespace quarvel {
namespace {

using testing::AppHarness;

TEST(Checkpoints, FirstCheckpointRecordsTheStartWithoutAnUndoStep) {
  App app = default_app();
  commit_checkpoint(app);
  EXPECT_EQ(app.snapshot, doc_to_json(app.doc));
  EXPECT_TRUE(app.undo.empty());
  EXPECT_FALSE(app.dirty);
  undo_redo(app, true);
  EXPECT_EQ(app.status, "Nothing to undo.");
  undo_redo(app, false);
  EXPECT_EQ(app.status, "Nothing to redo.");
}

TEST(Checkpoints, KeepFiftyStepsAndANewChangeEmptiesRedo) {
  App app = default_app();
  commit_checkpoint(app);
  for (int i = 1; i <= 60; ++i) {
    app.doc.project.meta.notes = "change " + std::to_string(i);
    commit_checkpoint(app);
  }
  EXPECT_EQ(app.undo.size(), UNDO_LIMIT);
  for (int i = 0; i < 50; ++i) undo_redo(app, true);
  EXPECT_EQ(app.doc.project.meta.notes, "change 10");
  undo_redo(app, true);
  EXPECT_EQ(app.status, "Nothing to undo.");
  EXPECT_EQ(app.undo.size() + app.redo.size(), UNDO_LIMIT);

  undo_redo(app, false);
  EXPECT_EQ(app.doc.project.meta.notes, "change 11");
  app.doc.project.meta.notes = "another way";
  undo_redo(app, false);  // the checkpoint inside records the edit first
  EXPECT_EQ(app.status, "Nothing to redo.");
  EXPECT_EQ(app.doc.project.meta.notes, "another way");
}

TEST(Checkpoints, UndoingBackToTheSavedStateClearsTheUnsavedFlag) {
  App app = default_app();
  commit_checkpoint(app);
  app.doc.project.meta.capsule = "Pt";
  commit_checkpoint(app);
  EXPECT_TRUE(app.dirty);
  app.selection = {0, 3};
  undo_redo(app, true);
  EXPECT_FALSE(app.dirty);
  EXPECT_TRUE(app.selection.empty());
  EXPECT_EQ(app.status, "Undone. Ctrl+Y brings it back.");
  undo_redo(app, false);
  EXPECT_TRUE(app.dirty);
  EXPECT_EQ(app.doc.project.meta.capsule, "Pt");
  EXPECT_EQ(app.status, "Redone.");
}

TEST(Checkpoints, AStateThatNoLongerReadsIsDroppedSilently) {
  App app = default_app();
  commit_checkpoint(app);
  app.doc.project.meta.liner = "graphite";
  commit_checkpoint(app);
  app.undo.back() = "{not json";
  app.status = "before";
  undo_redo(app, true);
  EXPECT_EQ(app.status, "before");
  EXPECT_EQ(app.doc.project.meta.liner, "graphite");
  EXPECT_TRUE(app.undo.empty());
}

TEST(UndoKeys, EditWaitUndoRedoWithStatusTexts) {
  AppHarness h;
  h.settle();
  h.key(GLFW_KEY_Z, Mods{.ctrl = true});
  EXPECT_EQ(h.app.status, "Nothing to undo.");

  // Three quick edits, less than the checkpoint spacing apart: one step.
  for (const char* text : {"R", "R1", "R12"}) {
    h.app.doc.project.meta.run_id = text;
    h.frames(1, 0.01);
  }
  h.settle();
  h.key(GLFW_KEY_Z, Mods{.ctrl = true});
  EXPECT_EQ(h.app.doc.project.meta.run_id, "");
  EXPECT_EQ(h.app.status, "Undone. Ctrl+Y brings it back.");
  h.key(GLFW_KEY_Y, Mods{.ctrl = true});
  EXPECT_EQ(h.app.doc.project.meta.run_id, "R12");
  EXPECT_EQ(h.app.status, "Redone.");
  h.key(GLFW_KEY_Z, Mods{.ctrl = true, .alt = true});
  EXPECT_EQ(h.app.doc.project.meta.run_id, "");
  h.key(GLFW_KEY_Z, Mods{.ctrl = true, .shift = true});
  EXPECT_EQ(h.app.doc.project.meta.run_id, "R12");
  EXPECT_EQ(h.app.status, "Redone.");
}

TEST(UndoKeys, NoCheckpointWhileAButtonIsHeld) {
  AppHarness h;
  h.settle();
  h.driver.move_mouse(ImVec2(900, 400));
  h.driver.mouse_down(true);
  h.frames(1);
  for (int i = 1; i <= 5; ++i) {
    h.app.doc.project.joint_tol = 0.05 + i * 0.01;
    h.frames(2, 0.4);
  }
  EXPECT_TRUE(h.app.undo.empty());
  h.driver.mouse_down(false);
  h.frames(2, 0.4);
  EXPECT_EQ(h.app.undo.size(), 1u);  // the whole drag is one step
}

TEST(UndoKeys, ReplacingTheProjectIsOneStepUndoBringsBack) {
  AppHarness h;
  h.app.doc.project.meta.run_id = "mine";
  h.app.saved_json = doc_to_json(h.app.doc);
  h.settle();
  const std::string path = h.temp / "other.quarvel";
  Doc other;
  other.project = default_project();
  other.project.meta.run_id = "other";
  testing::write_file(path, doc_to_json_pretty(other));
  h.fake->open_answers.push_back(path);
  h.key(GLFW_KEY_O, Mods{.ctrl = true});
  h.settle();
  EXPECT_EQ(h.app.doc.project.meta.run_id, "other");
  EXPECT_EQ(h.app.status, "Opened " + path + ".");
  h.key(GLFW_KEY_Z, Mods{.ctrl = true});
  EXPECT_EQ(h.app.doc.project.meta.run_id, "mine");
  EXPECT_EQ(h.app.current_file, std::optional<std::string>(path));  // the file and the list stay
  EXPECT_EQ(h.app.recent.front(), path);
  EXPECT_TRUE(h.app.dirty);
}

}  // namespace
}  // namespace quarvel

namespace quarvel {
namespace {

// While a text field is being edited, Ctrl+Z belongs to the field; after a
// click elsewhere it undoes the project change.
TEST(UndoKeys, ATextFieldBeingEditedKeepsCtrlZ) {
  testing::AppHarness h;
  std::string field = "abc";
  h.ui = [&](FrameIO& io) {
    update_frame(h.app, io);
    ImGui::SetNextWindowPos(ImVec2(600, 300));
    ImGui::SetNextWindowSize(ImVec2(300, 120));
    ImGui::Begin("field window");
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%s", field.c_str());
    if (ImGui::InputText("##field", buffer, sizeof buffer)) field = buffer;
    ImGui::End();
  };
  h.settle();
  h.app.doc.project.meta.capsule = "Au";
  h.settle();
  h.driver.click(ImVec2(650, 340), h.ui);
  h.frames(2);
  ASSERT_NE(keyboard_focus_id(), 0u);
  h.key(GLFW_KEY_Z, Mods{.ctrl = true});
  EXPECT_EQ(h.app.doc.project.meta.capsule, "Au");
  h.driver.click(ImVec2(1100, 600), h.ui);  // on the page, outside the field
  h.frames(2);
  ASSERT_EQ(keyboard_focus_id(), 0u);
  h.key(GLFW_KEY_Z, Mods{.ctrl = true});
  EXPECT_EQ(h.app.doc.project.meta.capsule, "");
}

}  // namespace
}  // namespace quarvel
