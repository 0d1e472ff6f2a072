// Checkpoints of large documents: whether the document changed is found by
// comparing with a copy, and the text is written on a worker thread.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "app/app_test_support.h"
#include "app/project/history.h"
#include "app/project/project_files.h"
#include "app/project/reading_jobs.h"
#include "document/doc_json.h"

namespace quarvel {
namespace {

Doc analyses(std::size_t count, double stage_z = 3.0) {
  Doc doc = start_document();
  for (std::size_t i = 0; i < count; ++i) {
    SpotRow row;
    row.spot.group = "G";
    row.spot.sample = "RUN_" + std::to_string(i / 100);
    row.spot.no = static_cast<std::uint32_t>(i % 100 + 1);
    row.spot.oxides = {{"SiO2", 40.0 + static_cast<double>(i % 7)}, {"MgO", 0.0}, {"FeO", 12.5}};
    row.spot.total = 52.5;
    row.spot.stage = std::array<double, 3>{1.0, 2.0, stage_z};
    row.phase = "Olivine";
    row.include = true;
    doc.spots.push_back(std::move(row));
  }
  return doc;
}

using AnalysisChange = std::function<void(SpotRow&)>;

// A change to every part of an analysis that the project file holds.
std::vector<std::pair<const char*, AnalysisChange>> analysis_changes() {
  return {
      {"group", [](SpotRow& r) { r.spot.group = "H"; }},
      {"sample", [](SpotRow& r) { r.spot.sample += "x"; }},
      {"point number", [](SpotRow& r) { r.spot.no += 1000; }},
      {"oxide value", [](SpotRow& r) { r.spot.oxides[0].second += 1e-12; }},
      {"oxide value to -0", [](SpotRow& r) { r.spot.oxides[1].second = -0.0; }},
      {"oxide name", [](SpotRow& r) { r.spot.oxides[2].first = "FeOT"; }},
      {"oxide added", [](SpotRow& r) { r.spot.oxides.emplace_back("CaO", 0.1); }},
      {"total", [](SpotRow& r) { r.spot.total = 52.0; }},
      {"comment", [](SpotRow& r) { r.spot.comment = "crack"; }},
      {"stage", [](SpotRow& r) { (*r.spot.stage)[0] = 1.5; }},
      {"stage removed", [](SpotRow& r) { r.spot.stage.reset(); }},
      {"time", [](SpotRow& r) { r.spot.time = "2026/01/01"; }},
      {"source", [](SpotRow& r) { r.spot.source = "elsewhere"; }},
      {"phase", [](SpotRow& r) { r.phase = "Melt"; }},
      {"population", [](SpotRow& r) { r.population = "rim"; }},
      {"use tick", [](SpotRow& r) { r.include = false; }},
      {"reason", [](SpotRow& r) { r.reason = "too low"; }},
  };
}

// Every part of an analysis that the project file holds is an undo step of
// its own, and undo brings the document back as it was, also for a change the
// numbers' == would not see (0 to -0) and in a document large enough for the
// text to be written on a worker.
TEST(Checkpoints, EveryChangeToAnAnalysisIsAStepAndUndoBringsItBack) {
  const std::vector<std::pair<const char*, AnalysisChange>> changes = analysis_changes();
  for (const std::size_t count : {std::size_t{3}, CHECKPOINT_WORKER_ANALYSES + 200}) {
    for (const auto& [name, change] : changes) {
      SCOPED_TRACE(std::string(name) + ", " + std::to_string(count) + " analyses");
      App app = default_app();
      app.doc = analyses(count);
      commit_checkpoint(app);
      const std::string before = doc_to_json(app.doc);
      change(app.doc.spots[count - 1]);
      const std::string after = doc_to_json(app.doc);
      ASSERT_NE(before, after);
      start_checkpoint(app);
      finish_checkpoint(app, true);
      ASSERT_EQ(app.undo.size(), 1u);
      EXPECT_EQ(app.snapshot, after);
      undo_redo(app, true);
      EXPECT_EQ(doc_to_json(app.doc), before);
      undo_redo(app, false);
      EXPECT_EQ(doc_to_json(app.doc), after);
    }
  }
}

// What the file does not hold (phase suggestions) and a number that is not a
// number but unchanged make no step.
TEST(Checkpoints, NoStepWithoutAChangeTheFileHolds) {
  App app = default_app();
  app.doc = analyses(CHECKPOINT_WORKER_ANALYSES + 10, std::numeric_limits<double>::quiet_NaN());
  app.saved_json = doc_to_json(app.doc);
  commit_checkpoint(app);
  app.doc.spots[5].candidates.clear();
  app.doc.spots[6].candidates.push_back(PhaseCandidate{});
  for (int i = 0; i < 3; ++i) {
    start_checkpoint(app);
    finish_checkpoint(app, true);
  }
  EXPECT_TRUE(app.undo.empty());
  EXPECT_FALSE(app.dirty);
}

// Edits made while the worker writes the text of the state before are the
// next step; none is lost and undo goes back through both. The unsaved mark
// follows the document.
TEST(Checkpoints, AnEditWhileTheTextIsWrittenIsTheNextStep) {
  App app = default_app();
  app.doc = analyses(CHECKPOINT_WORKER_ANALYSES * 3);
  app.saved_json = doc_to_json(app.doc);
  commit_checkpoint(app);
  EXPECT_FALSE(app.dirty);
  const std::string original = app.saved_json;
  app.doc.spots[10].phase = "Melt";
  const std::string first = doc_to_json(app.doc);
  start_checkpoint(app);
  app.doc.spots[20].population = "core";
  app.doc.project.meta.notes = "typed";
  const std::string second = doc_to_json(app.doc);
  finish_checkpoint(app, true);
  EXPECT_EQ(app.snapshot, first);
  EXPECT_TRUE(app.dirty);
  start_checkpoint(app);
  finish_checkpoint(app, true);
  ASSERT_EQ(app.undo.size(), 2u);
  EXPECT_EQ(app.snapshot, second);
  undo_redo(app, true);
  EXPECT_EQ(doc_to_json(app.doc), first);
  undo_redo(app, true);
  EXPECT_EQ(doc_to_json(app.doc), original);
  EXPECT_FALSE(app.dirty);
}

// Past the undo limit each step drops the oldest, and the texts written on
// the worker after that are written into the room of the texts let go of:
// every state still holds its own text, whether the text before in that
// room was longer or shorter.
TEST(Checkpoints, PastTheUndoLimitEveryStateKeepsItsOwnText) {
  App app = default_app();
  app.doc = analyses(CHECKPOINT_WORKER_ANALYSES + 10);
  commit_checkpoint(app);
  std::vector<std::string> texts{app.snapshot};
  for (std::size_t i = 1; i <= UNDO_LIMIT + 6; ++i) {
    app.doc.project.meta.notes = std::to_string(i) + std::string(i % 3 == 0 ? 3000 : 10, 'x');
    texts.push_back(doc_to_json(app.doc));
    start_checkpoint(app);
    finish_checkpoint(app, true);
    wait_for_history_work(app);  // the dropped state's room is kept before the next text is written
    ASSERT_EQ(app.snapshot, texts.back()) << "step " << i;
  }
  ASSERT_EQ(app.undo.size(), UNDO_LIMIT);
  const std::size_t first_kept = texts.size() - 1 - UNDO_LIMIT;
  for (std::size_t k = 0; k < UNDO_LIMIT; ++k)
    EXPECT_TRUE(app.undo[k].json == texts[first_kept + k]) << "undo state " << k;  // (texts too long to print)
  for (std::size_t k = 0; k < UNDO_LIMIT; ++k) undo_redo(app, true);
  EXPECT_EQ(doc_to_json(app.doc), texts[first_kept]);
}

// A project opened while the text of the state before was being written: the
// step belongs to the project shown when the checkpoint began, so undo
// brings back its file and unsaved mark.
TEST(Checkpoints, AStepWrittenAcrossOpeningAProjectKeepsItsFile) {
  App app = default_app();
  app.doc = analyses(CHECKPOINT_WORKER_ANALYSES * 2);
  app.current_file = "/projects/a.quarvel";
  app.saved_json = doc_to_json(app.doc);
  commit_checkpoint(app);
  app.doc.spots[0].reason = "edited";
  const std::string edited = doc_to_json(app.doc);
  start_checkpoint(app);
  // What opening a project does to the history's view of it.
  app.doc = start_document();
  begin_other_project(app);
  app.current_file = "/projects/b.quarvel";
  app.saved_json = doc_to_json(app.doc);
  commit_checkpoint(app);
  ASSERT_EQ(app.undo.size(), 2u);
  EXPECT_FALSE(app.dirty);
  undo_redo(app, true);
  EXPECT_EQ(doc_to_json(app.doc), edited);
  EXPECT_EQ(app.current_file, std::optional<std::string>("/projects/a.quarvel"));
  EXPECT_TRUE(app.dirty);
  undo_redo(app, false);
  EXPECT_EQ(app.current_file, std::optional<std::string>("/projects/b.quarvel"));
  EXPECT_FALSE(app.dirty);
}

// Runs the frames' checkpoint calls, each taking one round of analyses, until
// the checkpoint is done.
void finish_in_rounds(App& app) {
  for (int i = 0; i < 20000 && !finish_checkpoint(app, false, std::chrono::microseconds(0)); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_FALSE(checkpoint_under_way(app));
}

// A large document is compared over several frames. What changes between
// them, in any analysis (also one already compared) or any other part of the
// project, is in the step the comparison ends with: the frame that changed it
// says so by its revision, and the comparison begins again.
TEST(Checkpoints, AChangeBetweenTheFramesOfAComparisonIsInItsStep) {
  using Change = std::function<void(Doc&)>;
  std::vector<std::pair<std::string, Change>> changes;
  for (const auto& [name, change] : analysis_changes())
    changes.emplace_back(std::string("first analysis's ") + name, [change](Doc& d) { change(d.spots[0]); });
  for (const auto& [name, change] : analysis_changes())
    changes.emplace_back(std::string("last analysis's ") + name, [change](Doc& d) { change(d.spots.back()); });
  changes.emplace_back("notes", [](Doc& d) { d.project.meta.notes = "typed"; });
  changes.emplace_back("picture added", [](Doc& d) {
    Image image;
    image.path = image.name = "a.png";
    d.images.push_back(std::move(image));
  });
  changes.emplace_back("decision added", [](Doc& d) { d.decisions.push_back(Decision{"RUN_0/1", "a.png", true, ""}); });
  changes.emplace_back("ruler added", [](Doc& d) { d.rulers.push_back(Ruler{"a.png", {1.0f, 2.0f}, {3.0f, 4.0f}}); });
  changes.emplace_back("standard added", [](Doc& d) { d.standards.push_back(Standard{"San Carlos", {}}); });
  changes.emplace_back("analysis added", [](Doc& d) { d.spots.push_back(d.spots[0]); });
  changes.emplace_back("analysis removed", [](Doc& d) { d.spots.pop_back(); });
  changes.emplace_back("analyses reordered", [](Doc& d) { std::swap(d.spots[0], d.spots[1]); });
  const Doc base = analyses(CHECKPOINT_ROUND_ANALYSES + 5);
  for (const auto& [name, change] : changes) {
    SCOPED_TRACE(name);
    App app = default_app();
    app.doc = base;
    commit_checkpoint(app);
    const std::string before = app.snapshot;
    start_checkpoint(app, std::chrono::microseconds(0));
    ASSERT_TRUE(checkpoint_comparing(app));
    change(app.doc);
    note_document_changed(app);
    const std::string after = doc_to_json(app.doc);
    ASSERT_NE(before, after);
    finish_in_rounds(app);
    EXPECT_TRUE(app.snapshot == after);  // (texts too long to print)
    ASSERT_EQ(app.undo.size(), 1u);
    undo_redo(app, true);
    EXPECT_TRUE(doc_to_json(app.doc) == before);
  }
}

// A change between the frames of a comparison that no revision tells of may
// miss that step, but the next checkpoint compares everything again and finds
// it: nothing is lost.
TEST(Checkpoints, AnUnreportedChangeDuringAComparisonIsFoundByTheNext) {
  App app = default_app();
  app.doc = analyses(CHECKPOINT_ROUND_ANALYSES + 5);
  commit_checkpoint(app);
  const std::string before = app.snapshot;
  start_checkpoint(app, std::chrono::microseconds(0));
  ASSERT_TRUE(checkpoint_comparing(app));
  app.doc.spots[1].phase = "Melt";
  finish_in_rounds(app);
  start_checkpoint(app, std::chrono::microseconds(0));
  finish_in_rounds(app);
  EXPECT_TRUE(app.snapshot == doc_to_json(app.doc));
  ASSERT_EQ(app.undo.size(), 1u);
  undo_redo(app, true);
  EXPECT_TRUE(doc_to_json(app.doc) == before);
}

// Changes before every frame of a comparison make it begin again only a few
// times; then it is run to its end in one frame and the step is taken.
TEST(Checkpoints, ChangesOnEveryFrameDoNotHoldAComparisonBackForEver) {
  App app = default_app();
  app.doc = analyses(CHECKPOINT_ROUND_ANALYSES + 5);
  commit_checkpoint(app);
  start_checkpoint(app, std::chrono::microseconds(0));
  int frames = 0;
  while (checkpoint_comparing(app) && frames < 100) {
    app.doc.spots[0].population = std::to_string(++frames);
    note_document_changed(app);
    finish_checkpoint(app, false, std::chrono::microseconds(0));
  }
  EXPECT_LE(frames, CHECKPOINT_RESTARTS_BEFORE_WHOLE + 1);
  finish_checkpoint(app, true);
  EXPECT_TRUE(app.snapshot == doc_to_json(app.doc));
  EXPECT_EQ(app.undo.size(), 1u);
}

// Undo in the middle of a comparison first ends it: the change it was
// comparing is the step undone.
TEST(Checkpoints, UndoDuringAComparisonUndoesTheChangeItWasComparing) {
  App app = default_app();
  app.doc = analyses(CHECKPOINT_ROUND_ANALYSES + 5);
  commit_checkpoint(app);
  const std::string before = app.snapshot;
  app.doc.spots.back().reason = "typed";
  start_checkpoint(app, std::chrono::microseconds(0));
  ASSERT_TRUE(checkpoint_comparing(app));
  undo_redo(app, true);
  EXPECT_TRUE(doc_to_json(app.doc) == before);
  EXPECT_FALSE(checkpoint_under_way(app));
  undo_redo(app, false);
  EXPECT_EQ(app.doc.spots.back().reason, "typed");
}

// The unsaved mark after a checkpoint whose text is written on a worker while
// the saved text is replaced (a save, another project opened, an undo into
// another project): the step's state is compared with the saved text as it is
// when the step is taken, not as it was when the worker began; and a
// checkpoint that finds nothing changed compares again when the saved text or
// the last state changed since.
TEST(Checkpoints, TheUnsavedMarkFollowsTheSavedTextReplacedDuringTheCheckpoint) {
  using Action = std::function<void(testing::AppHarness&)>;
  const Action edit = [](testing::AppHarness& h) {
    h.app.doc.spots[7].phase = "Melt";
    note_document_changed(h.app);
  };
  const Action edit_back = [](testing::AppHarness& h) {
    h.app.doc.spots[7].phase = "Olivine";
    note_document_changed(h.app);
  };
  const Action edit_and_checkpoint = [edit](testing::AppHarness& h) {
    edit(h);
    commit_checkpoint(h.app);
  };
  const Action open_other = [](testing::AppHarness& h) {
    Doc other = start_document();
    other.project.meta.run_id = "B";
    open_project_document(h.app, h.temp / "b.quarvel", std::move(other));
  };
  const Action nothing = [](testing::AppHarness&) {};
  struct Case {
    const char* name;
    Action before;  // ahead of the checkpoint
    Action during;  // while its text is being written
    bool dirty_after_step;
    bool dirty_after_next;  // after the checkpoint that follows
  };
  const std::vector<Case> cases = {
      {"save", edit, [](testing::AppHarness& h) { save_project(h.app, false); }, false, false},
      {"save as a new file", edit,
       [](testing::AppHarness& h) {
         h.fake->save_answers.push_back(h.temp / "new.quarvel");
         save_project(h.app, true);
       },
       false, false},
      // The state is the saved one, the project opened is not.
      {"open another project", [=](testing::AppHarness& h) {
         edit_and_checkpoint(h);
         edit_back(h);
       }, open_other,
       true, false},
      {"an edit back to the saved text", edit, edit_back, true, false},
      {"undo to the saved state", edit, [](testing::AppHarness& h) { undo_redo(h.app, true); }, false, false},
      {"undo to a state of another project",
       [=](testing::AppHarness& h) {
         edit_and_checkpoint(h);
         open_other(h);
         commit_checkpoint(h.app);
         h.app.doc.project.meta.notes = "B edited";
         note_document_changed(h.app);
       },
       [](testing::AppHarness& h) {
         undo_redo(h.app, true);
         undo_redo(h.app, true);
       },
       true, true},
      {"save of a state already recorded",
       [=](testing::AppHarness& h) {
         edit_and_checkpoint(h);
         save_project(h.app, false);
       },
       nothing, false, false},
  };
  for (const bool frames : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (frames ? ", frames" : ", all at once"));
      testing::AppHarness h;
      h.app.doc = analyses(CHECKPOINT_WORKER_ANALYSES * 2);
      h.app.current_file = h.temp / "a.quarvel";
      h.app.saved_json = doc_to_json(h.app.doc);
      commit_checkpoint(h.app);
      ASSERT_FALSE(h.app.dirty);
      c.before(h);
      const auto checkpoint = [&](const Action& during) {
        start_checkpoint(h.app);
        during(h);
        if (frames) {
          finish_in_rounds(h.app);
        } else {
          finish_checkpoint(h.app, true);
        }
      };
      checkpoint(c.during);
      EXPECT_EQ(h.app.dirty, c.dirty_after_step);
      checkpoint(nothing);
      EXPECT_EQ(h.app.dirty, c.dirty_after_next);
      EXPECT_EQ(h.app.dirty, doc_to_json(h.app.doc) != h.app.saved_json);
    }
  }
}

}  // namespace
}  // namespace quarvel
