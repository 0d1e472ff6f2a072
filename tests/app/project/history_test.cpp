#include "app/project/history.h"

#include <GLFW/glfw3.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "app/app_test_support.h"
#include "app/shell/update_frame.h"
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

TEST(Checkpoints, TheStacksKeepWithinTheirMemoryLimitDroppingTheOldestFirst) {
  App app = default_app();
  commit_checkpoint(app);
  for (int i = 1; i <= 8; ++i) {
    app.doc.project.meta.notes = "change " + std::to_string(i) + std::string(5000, 'x');
    commit_checkpoint(app);
  }
  ASSERT_EQ(app.undo.size(), 8u);
  const std::size_t state = app.undo.back().json.size();
  EXPECT_EQ(history_bytes(app), app.undo.front().json.size() + 7 * state);
  trim_history(app, 3 * state + state / 2);
  ASSERT_EQ(app.undo.size(), 3u);
  EXPECT_LE(history_bytes(app), 3 * state + state / 2);
  for (int i = 0; i < 3; ++i) undo_redo(app, true);
  EXPECT_EQ(app.doc.project.meta.notes.substr(0, 8), "change 5");
  undo_redo(app, true);
  EXPECT_EQ(app.status, "Nothing to undo.");

  // The saved text of a project that is no longer shown counts too (the new
  // state empties the redo stack).
  app.saved_json = std::string(100000, ' ');
  begin_other_project(app);
  app.doc.project.meta.notes = "another project";
  commit_checkpoint(app);
  ASSERT_EQ(app.undo.size(), 1u);
  EXPECT_TRUE(app.redo.empty());
  EXPECT_EQ(history_bytes(app), app.undo.back().json.size() + 100000);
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
  app.undo.back().json = "{not json";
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

// Frames the window draws for a timer alone (no input since the last frame).
struct QuietFrames {
  explicit QuietFrames(AppHarness& harness) : h(harness) {}
  AppHarness& h;
  FrameIO last;
  void run(int n, double dt) {
    h.driver.frames(n, [this](FrameIO& io) {
      io.quiet = true;
      update_frame(h.app, io);
      last = io;
    }, dt);
  }
};

TEST(UndoKeys, AWindowWithoutInputSkipsTheComparisonAndAsksToWakeOnlyForAWaitingCheckpoint) {
  AppHarness h;
  QuietFrames quiet(h);
  h.settle();
  h.app.doc.project.meta.run_id = "typed";
  h.frames(1);  // the frame with the input: a checkpoint is now waiting
  EXPECT_EQ(h.driver.last_io().wake_at, std::optional<double>(h.app.last_checkpoint + CHECKPOINT_SPACING));
  quiet.run(1, 0.6);  // the timer's frame takes it
  EXPECT_FALSE(quiet.last.wake_at);
  ASSERT_EQ(h.app.undo.size(), 1u);
  // With no input nothing is compared: a change made where no frame saw it
  // is no step of its own, however long the window sleeps.
  h.app.doc.project.meta.run_id = "unseen";
  quiet.run(3, 5.0);
  EXPECT_EQ(h.app.undo.size(), 1u);
  EXPECT_FALSE(quiet.last.wake_at);
}

// The checkpoint that finds an edit may come in a frame the timer woke, after
// which the window sleeps: the title's unsaved mark must be sent in that frame.
TEST(UndoKeys, TheCheckpointThatFindsAnEditMarksTheTitleInItsOwnFrame) {
  AppHarness h;
  QuietFrames quiet(h);
  h.app.current_file = "/runs/r7.quarvel";
  h.settle();
  EXPECT_EQ(h.app.title, "r7.quarvel - Quarvel");
  h.app.doc.project.meta.run_id = "typed";
  h.frames(1);
  EXPECT_FALSE(h.app.dirty);  // not compared yet
  quiet.run(1, 0.6);
  EXPECT_TRUE(h.app.dirty);
  EXPECT_EQ(quiet.last.set_title, std::optional<std::string>("r7.quarvel * - Quarvel"));
  EXPECT_FALSE(quiet.last.wake_at);
}

// A large document's text is written on a worker: the frame that starts the
// checkpoint asks for no timed wake-up while the worker runs (its result
// wakes the window), a later frame takes the step, and undo brings the
// analysis back.
TEST(UndoKeys, ALargeDocumentsStepIsTakenByALaterFrame) {
  AppHarness h;
  QuietFrames quiet(h);
  for (std::size_t i = 0; i < CHECKPOINT_WORKER_ANALYSES * 20; ++i) {
    SpotRow row;
    row.spot.sample = "RUN";
    row.spot.no = static_cast<std::uint32_t>(i + 1);
    row.spot.oxides = {{"SiO2", 40.0}, {"MgO", 45.0}, {"FeO", 15.0}};
    row.phase = "Olivine";
    h.app.doc.spots.push_back(std::move(row));
  }
  const auto settled = [&] {
    for (int i = 0; i < 2000 && !finish_checkpoint(h.app, false); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  };
  h.settle();
  settled();
  h.app.doc.spots[7].phase = "Melt";
  h.frames(1);
  quiet.run(1, 0.6);  // starts the checkpoint
  if (!finish_checkpoint(h.app, false)) {
    EXPECT_FALSE(quiet.last.wake_at);
  }
  settled();
  ASSERT_EQ(h.app.undo.size(), 1u);
  h.key(GLFW_KEY_Z, Mods{.ctrl = true});
  EXPECT_EQ(h.app.doc.spots[7].phase, "Olivine");
  EXPECT_EQ(h.app.status, "Undone. Ctrl+Y brings it back.");
}

// After a long sleep the first checkpoint waits the spacing from the first
// input; taking it at once would split a burst of typing into two steps.
TEST(UndoKeys, TypingAfterALongIdleIsOneStep) {
  AppHarness h;
  QuietFrames quiet(h);
  h.settle();
  quiet.run(2, 30.0);
  for (const char* text : {"R", "R1", "R12"}) {
    h.app.doc.project.meta.run_id = text;
    h.frames(1, 0.1);
  }
  h.settle();
  h.key(GLFW_KEY_Z, Mods{.ctrl = true});
  EXPECT_EQ(h.app.doc.project.meta.run_id, "");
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
  // The project brought back had no file and no unsaved change; the recent
  // list stays as the opening left it.
  EXPECT_FALSE(h.app.current_file);
  EXPECT_FALSE(h.app.dirty);
  EXPECT_EQ(h.app.recent.front(), path);
  h.key(GLFW_KEY_Y, Mods{.ctrl = true});
  EXPECT_EQ(h.app.doc.project.meta.run_id, "other");
  EXPECT_EQ(h.app.current_file, std::optional<std::string>(path));
  EXPECT_FALSE(h.app.dirty);
}

// Undo across opening another project brought the discarded project back
// under the opened file's name, and Save then wrote it over that file.
TEST(UndoKeys, UndoAcrossOpeningBringsBackTheFileAndSavedStateOfTheProjectItShows) {
  AppHarness h;
  auto project_text = [](const std::string& run_id) {
    Doc doc;
    doc.project = default_project();
    doc.project.meta.run_id = run_id;
    return doc_to_json_pretty(doc);
  };
  const std::string a = h.temp / "A.quarvel";
  const std::string b = h.temp / "B.quarvel";
  testing::write_file(a, project_text("A"));
  testing::write_file(b, project_text("B"));
  const std::string b_bytes = testing::read_file(b);

  h.fake->open_answers.push_back(a);
  h.key(GLFW_KEY_O, Mods{.ctrl = true});
  h.settle();
  h.app.doc.project.meta.run_id = "A edited";
  h.settle();
  ASSERT_TRUE(h.app.dirty);
  h.fake->open_answers.push_back(b);
  h.key(GLFW_KEY_O, Mods{.ctrl = true});
  h.click("Discard changes");
  h.settle();
  ASSERT_EQ(h.app.doc.project.meta.run_id, "B");
  EXPECT_EQ(h.app.title, "B.quarvel - Quarvel");

  h.key(GLFW_KEY_Z, Mods{.ctrl = true});
  h.frames(1);
  EXPECT_EQ(h.app.doc.project.meta.run_id, "A edited");
  EXPECT_EQ(h.app.current_file, std::optional<std::string>(a));
  EXPECT_EQ(h.app.title, "A.quarvel * - Quarvel");
  EXPECT_NE(h.find("Unsaved changes", "badge"), nullptr);
  h.key(GLFW_KEY_S, Mods{.ctrl = true});
  EXPECT_EQ(h.app.status, "Saved " + a + ".");
  EXPECT_NE(testing::read_file(a).find("A edited"), std::string::npos);
  EXPECT_EQ(testing::read_file(b), b_bytes);

  h.key(GLFW_KEY_Y, Mods{.ctrl = true});
  h.frames(1);
  EXPECT_EQ(h.app.doc.project.meta.run_id, "B");
  EXPECT_EQ(h.app.current_file, std::optional<std::string>(b));
  EXPECT_FALSE(h.app.dirty);
  EXPECT_EQ(h.app.title, "B.quarvel - Quarvel");
  // Back once more: A's project is now saved as shown.
  h.key(GLFW_KEY_Z, Mods{.ctrl = true});
  h.frames(1);
  EXPECT_EQ(h.app.current_file, std::optional<std::string>(a));
  EXPECT_FALSE(h.app.dirty);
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
