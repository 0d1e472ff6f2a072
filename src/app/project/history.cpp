#include "app/project/history.h"

#include <algorithm>
#include <utility>

#include "document/doc_json.h"

namespace quarvel {
namespace {

// Shows the project a step belongs to: the shown project's file and saved
// text are parked in its state object, the step's project's taken out of its.
void show_project_of(App& app, const std::shared_ptr<ProjectFileState>& target) {
  if (!target || target == app.project_state) return;
  app.project_state->file = std::exchange(app.current_file, std::move(target->file));
  app.project_state->saved_json = std::exchange(app.saved_json, std::move(target->saved_json));
  target->file.reset();
  target->saved_json.clear();
  app.project_state = target;
}

}  // namespace

std::size_t history_bytes(const App& app) {
  std::size_t bytes = 0;
  std::vector<const ProjectFileState*> counted;
  for (const std::vector<UndoStep>* stack : {&app.undo, &app.redo}) {
    for (const UndoStep& step : *stack) {
      bytes += step.json.size();
      const ProjectFileState* project = step.project.get();
      if (!project || project == app.project_state.get() || std::ranges::find(counted, project) != counted.end()) continue;
      counted.push_back(project);
      bytes += project->saved_json.size();
    }
  }
  return bytes;
}

void trim_history(App& app, std::size_t limit) {
  // A few dozen steps at most: counting afresh after each drop is cheap.
  while (!app.undo.empty() && history_bytes(app) > limit) app.undo.erase(app.undo.begin());
}

void begin_other_project(App& app) {
  // A project no state refers to any more is forgotten.
  if (app.project_state.use_count() > 1) {
    app.project_state->file = std::move(app.current_file);
    app.project_state->saved_json = std::move(app.saved_json);
  }
  app.current_file.reset();
  app.saved_json.clear();
  app.project_state = std::make_shared<ProjectFileState>();
}

void commit_checkpoint(App& app) {
  std::string json = doc_to_json(app.doc);
  app.dirty = json != app.saved_json;
  if (json != app.snapshot) {
    if (!app.snapshot.empty()) {
      if (app.undo.size() >= UNDO_LIMIT) app.undo.erase(app.undo.begin(), app.undo.end() - (UNDO_LIMIT - 1));
      app.undo.emplace_back(std::move(app.snapshot), app.snapshot_project);
      app.redo.clear();
      trim_history(app, UNDO_MEMORY_LIMIT);
    }
    app.snapshot = std::move(json);
  }
  // The state recorded now is the shown project's, even when an opened file
  // held the very same document.
  app.snapshot_project = app.project_state;
}

void undo_redo(App& app, bool undo) {
  commit_checkpoint(app);
  std::vector<UndoStep>& source = undo ? app.undo : app.redo;
  std::vector<UndoStep>& other = undo ? app.redo : app.undo;
  if (source.empty()) {
    app.status = undo ? "Nothing to undo." : "Nothing to redo.";
    return;
  }
  UndoStep taken = std::move(source.back());
  source.pop_back();
  auto doc = doc_from_json_str(taken.json);
  if (!doc) return;  // a state that no longer reads is dropped; the document stays
  other.emplace_back(std::move(app.snapshot), app.snapshot_project);
  app.snapshot = std::move(taken.json);
  app.snapshot_project = taken.project ? taken.project : app.project_state;
  show_project_of(app, app.snapshot_project);
  refresh_after_load(*doc);
  app.doc = std::move(*doc);
  note_document_changed(app);
  app.selection.clear();
  app.dirty = app.snapshot != app.saved_json;
  app.status = undo ? "Undone. Ctrl+Y brings it back." : "Redone.";
}

}  // namespace quarvel
