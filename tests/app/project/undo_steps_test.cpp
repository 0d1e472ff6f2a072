// Undo and redo of a document large enough for the states next in line to be
// read ahead on other threads: after every step the document must be what
// reading the step's text gives there and then, however the stacks changed
// since the reading ahead began.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/project/history.h"
#include "app/project/reading_jobs.h"
#include "app/project/undo_preparation.h"
#include "core/phase_id/phase_candidates.h"
#include "document/doc_json.h"
#include "platform/fake_platform.h"
#include "support/temp_folder.h"

namespace quarvel {
namespace {

// Enough analyses for the text to be read ahead, with chemistry that gives
// them phase suggestions.
Doc large_document(const std::string& picture) {
  Doc doc = start_document();
  constexpr const char* OXIDES[5] = {"SiO2", "MgO", "FeO", "CaO", "Al2O3"};
  constexpr double OLIVINE[5] = {40.0, 45.0, 14.0, 0.3, 0.1};
  constexpr double AUGITE[5] = {52.0, 16.0, 6.0, 20.0, 3.5};
  for (std::size_t i = 0; i < 1000; ++i) {
    SpotRow row;
    row.spot.sample = "RUN_" + std::to_string(i / 100);
    row.spot.no = static_cast<std::uint32_t>(i % 100 + 1);
    const double* make = i % 2 ? OLIVINE : AUGITE;
    for (std::size_t k = 0; k < 5; ++k)
      row.spot.oxides.emplace_back(OXIDES[k], make[k] * (1.0 + 0.01 * std::sin(static_cast<double>(i + k))));
    row.spot.total = 99.5;
    doc.spots.push_back(std::move(row));
  }
  Image image;
  image.path = picture;
  image.rotation = 1.0;
  doc.images.push_back(image);
  refresh_after_load(doc);
  return doc;
}

enum class Act { Edit, EditUnrecorded, Undo, Redo, Open, Trim, RotateOnDisk };

// One action; `label` names the state an edit or opening makes, or the state
// an undo or redo must show, with its status text.
struct Action {
  Act act;
  std::string label;
  std::string status = {};
  std::size_t keep = 0;  // Trim: the undo steps kept
};

struct Sequence {
  const char* name;
  std::vector<Action> actions;
};

const std::string UNDONE = "Undone. Ctrl+Y brings it back.";
const std::string REDONE = "Redone.";
const std::string NO_UNDO = "Nothing to undo.";
const std::string NO_REDO = "Nothing to redo.";

std::vector<Sequence> sequences() {
  std::vector<Sequence> all = {
      {"undo, undo, redo",
       {{Act::Edit, "a"}, {Act::Edit, "b"}, {Act::Edit, "c"}, {Act::Undo, "b", UNDONE}, {Act::Undo, "a", UNDONE},
        {Act::Redo, "b", REDONE}, {Act::Undo, "a", UNDONE}, {Act::Undo, "start", UNDONE},
        {Act::Undo, "start", NO_UNDO}, {Act::Redo, "a", REDONE}, {Act::Redo, "b", REDONE},
        {Act::Redo, "c", REDONE}, {Act::Redo, "c", NO_REDO}}},
      {"an edit not yet recorded, then undo",
       {{Act::Edit, "a"}, {Act::Edit, "b"}, {Act::Undo, "a", UNDONE}, {Act::EditUnrecorded, "c"},
        {Act::Undo, "a", UNDONE}, {Act::Undo, "start", UNDONE}, {Act::Redo, "a", REDONE}, {Act::Redo, "c", REDONE},
        {Act::Redo, "c", NO_REDO}}},
      {"a new edit after undo empties the redo stack",
       {{Act::Edit, "a"}, {Act::Edit, "b"}, {Act::Edit, "c"}, {Act::Undo, "b", UNDONE}, {Act::Undo, "a", UNDONE},
        {Act::Edit, "d"}, {Act::Redo, "d", NO_REDO}, {Act::Undo, "a", UNDONE}, {Act::Redo, "d", REDONE},
        {Act::Undo, "a", UNDONE}, {Act::Undo, "start", UNDONE}}},
      {"undo across opening another project",
       {{Act::Edit, "a"}, {Act::Open, "other"}, {Act::Edit, "other edited"}, {Act::Undo, "other", UNDONE},
        {Act::Undo, "a", UNDONE}, {Act::Redo, "other", REDONE}, {Act::Undo, "a", UNDONE},
        {Act::Undo, "start", UNDONE}}},
      {"steps dropped by the memory bound",
       {{Act::Edit, "a"}, {Act::Edit, "b"}, {Act::Edit, "c"}, {Act::Edit, "d"}, {Act::Undo, "c", UNDONE},
        {Act::Redo, "d", REDONE}, {Act::Trim, "", "", 2}, {Act::Undo, "c", UNDONE}, {Act::Undo, "b", UNDONE},
        {Act::Undo, "b", NO_UNDO}, {Act::Redo, "c", REDONE}}},
      {"the scan rotation is read from the picture's file at the step",
       {{Act::Edit, "a"}, {Act::Edit, "b"}, {Act::RotateOnDisk, "7.5"}, {Act::Undo, "a", UNDONE},
        {Act::RotateOnDisk, "-3"}, {Act::Redo, "b", REDONE}, {Act::Undo, "a", UNDONE}}},
  };
  // Fifty-one edits: the start state falls off the undo stack.
  Sequence limit{"steps dropped by the fifty-step limit", {}};
  for (int i = 1; i <= 51; ++i) limit.actions.push_back({Act::Edit, "e" + std::to_string(i)});
  for (int i = 50; i >= 1; --i) limit.actions.push_back({Act::Undo, "e" + std::to_string(i), UNDONE});
  limit.actions.push_back({Act::Undo, "e1", NO_UNDO});
  limit.actions.push_back({Act::Redo, "e2", REDONE});
  all.push_back(std::move(limit));
  return all;
}

struct History {
  testing::TempFolder temp;
  std::string picture = temp / "image001.tif";
  App app = default_app();
  int edits = 0;
  History() {
    // Opening a project names it in the recent list: the test's own folder.
    auto platform = std::make_shared<FakePlatform>();
    platform->environment["XDG_CONFIG_HOME"] = temp / "config";
    app.platform = platform;
    write_sidecar("2.0");
    app.doc = large_document(picture);
    app.doc.project.meta.notes = "start";
    app.saved_json = doc_to_json(app.doc);
    commit_checkpoint(app);
    // Large enough to be read ahead, or the test shows nothing.
    EXPECT_GE(app.snapshot.size(), UNDO_PREPARE_MIN_BYTES);
  }
  void write_sidecar(const std::string& rotation) {
    std::ofstream(temp / "image001.txt") << "$CM_MAG 500\n$SM_SCAN_ROTATION " << rotation << "\n";
  }
  // An edit of the project and of one analysis, as a page makes it.
  void edit(const std::string& label) {
    app.doc.project.meta.notes = label;
    SpotRow& row = app.doc.spots[static_cast<std::size_t>(++edits * 37) % app.doc.spots.size()];
    row.phase = label;
    row.population = label;
    note_document_changed(app);
  }
  // A checkpoint as the window's frames take it.
  void checkpoint() {
    start_checkpoint(app);
    finish_checkpoint(app, true);
  }
};

// What reading `text` gives now, as undo read it before it read ahead.
Doc read_now(const std::string& text) {
  Result<Doc> doc = doc_from_json_str(text);
  EXPECT_TRUE(doc);
  if (!doc) return {};
  refresh_after_load(*doc);
  return std::move(*doc);
}

void run_sequence(const Sequence& sequence, bool pause_between) {
  History run;
  App& app = run.app;
  for (std::size_t i = 0; i < sequence.actions.size(); ++i) {
    const Action& action = sequence.actions[i];
    SCOPED_TRACE("action " + std::to_string(i) + " (" + action.label + ")");
    switch (action.act) {
      case Act::Edit:
        run.edit(action.label);
        run.checkpoint();
        break;
      case Act::EditUnrecorded:
        run.edit(action.label);
        break;
      case Act::Open: {
        Doc other = large_document(run.picture);
        other.project.meta.notes = action.label;
        other.spots.resize(other.spots.size() - 100);
        open_project_document(app, run.temp / "other.quarvel", std::move(other));
        run.checkpoint();
        break;
      }
      case Act::Trim: {
        const std::size_t state = app.undo.back().json.size();
        trim_history(app, action.keep * state + state / 2);
        ASSERT_EQ(app.undo.size(), action.keep);
        break;
      }
      case Act::RotateOnDisk:
        run.write_sidecar(action.label);
        break;
      case Act::Undo:
      case Act::Redo: {
        const std::size_t states = app.undo.size() + app.redo.size();
        undo_redo(app, action.act == Act::Undo);
        EXPECT_EQ(app.status, action.status);
        EXPECT_EQ(app.doc.project.meta.notes, action.label);
        EXPECT_EQ(app.undo.size() + app.redo.size(), states);
        // The document is what its text reads as now, suggestions and the
        // rotation from the picture's file included.
        const Doc expected = read_now(app.snapshot);
        EXPECT_TRUE(doc_to_json(app.doc) == doc_to_json(expected));  // (texts too long to print)
        ASSERT_EQ(app.doc.spots.size(), expected.spots.size());
        for (std::size_t r = 0; r < expected.spots.size(); ++r)
          ASSERT_EQ(app.doc.spots[r].candidates, expected.spots[r].candidates) << "analysis " << r;
        ASSERT_EQ(app.doc.images, expected.images);
        // The checkpoints' copy is the document brought back: no step
        // without an edit, and the next edit is one.
        run.checkpoint();
        EXPECT_EQ(app.undo.size() + app.redo.size(), states);
        break;
      }
    }
    if (pause_between) wait_for_history_work(app);
  }
}

TEST(UndoSteps, EachStepShowsWhatItsTextReadsAsWithoutPauses) {
  for (const Sequence& sequence : sequences()) {
    SCOPED_TRACE(sequence.name);
    run_sequence(sequence, false);
  }
}

TEST(UndoSteps, EachStepShowsWhatItsTextReadsAsWithPauses) {
  for (const Sequence& sequence : sequences()) {
    SCOPED_TRACE(sequence.name);
    run_sequence(sequence, true);
  }
}

// The file and saved text go with the state across opening a project, also
// when the states were read ahead.
TEST(UndoSteps, UndoAcrossOpeningBringsBackTheFileOfAStateReadAhead) {
  History run;
  App& app = run.app;
  app.current_file = run.temp / "first.quarvel";
  run.edit("mine");
  run.checkpoint();
  Doc other = large_document(run.picture);
  other.project.meta.notes = "other";
  open_project_document(app, run.temp / "other.quarvel", std::move(other));
  run.checkpoint();
  wait_for_history_work(app);
  undo_redo(app, true);
  EXPECT_EQ(app.doc.project.meta.notes, "mine");
  EXPECT_EQ(app.current_file, std::optional<std::string>(run.temp / "first.quarvel"));
  EXPECT_TRUE(app.dirty);
  wait_for_history_work(app);
  undo_redo(app, false);
  EXPECT_EQ(app.doc.project.meta.notes, "other");
  EXPECT_EQ(app.current_file, std::optional<std::string>(run.temp / "other.quarvel"));
  EXPECT_FALSE(app.dirty);
}

// A state read ahead is found by its text alone: a text changed in place
// after it was read ahead is read anew, and one that no longer reads is
// dropped as before.
TEST(UndoSteps, AStateReadAheadIsUsedOnlyForItsOwnText) {
  History run;
  App& app = run.app;
  run.edit("a");
  run.checkpoint();
  run.edit("b");
  run.checkpoint();
  wait_for_history_work(app);
  std::string& text = app.undo.back().json;
  const std::size_t at = text.find("\"notes\":\"a\"");
  ASSERT_NE(at, std::string::npos);
  text[at + 9] = 'z';  // the same length: only the bytes tell
  undo_redo(app, true);
  EXPECT_EQ(app.doc.project.meta.notes, "z");
  EXPECT_TRUE(doc_to_json(app.doc) == doc_to_json(read_now(app.snapshot)));

  wait_for_history_work(app);
  app.undo.back().json.replace(10, 1, "!");
  const std::string before = doc_to_json(app.doc);
  app.status = "before";
  undo_redo(app, true);
  EXPECT_EQ(app.status, "before");
  EXPECT_TRUE(doc_to_json(app.doc) == before);
  EXPECT_TRUE(app.undo.empty());
}

}  // namespace
}  // namespace quarvel
