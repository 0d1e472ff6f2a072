#include "app/project/history.h"

#include "document/doc_json.h"

namespace quarvel {

void commit_checkpoint(App& app) {
  std::string json = doc_to_json(app.doc);
  app.dirty = json != app.saved_json;
  if (json == app.snapshot) return;
  if (!app.snapshot.empty()) {
    if (app.undo.size() >= UNDO_LIMIT) app.undo.erase(app.undo.begin(), app.undo.end() - (UNDO_LIMIT - 1));
    app.undo.push_back(std::move(app.snapshot));
    app.redo.clear();
  }
  app.snapshot = std::move(json);
}

void undo_redo(App& app, bool undo) {
  commit_checkpoint(app);
  std::vector<std::string>& source = undo ? app.undo : app.redo;
  std::vector<std::string>& other = undo ? app.redo : app.undo;
  if (source.empty()) {
    app.status = undo ? "Nothing to undo." : "Nothing to redo.";
    return;
  }
  std::string taken = std::move(source.back());
  source.pop_back();
  auto doc = doc_from_json_str(taken);
  if (!doc) return;  // a state that no longer reads is dropped; the document stays
  other.push_back(std::move(app.snapshot));
  app.snapshot = std::move(taken);
  refresh_after_load(*doc);
  app.doc = std::move(*doc);
  note_document_changed(app);
  app.selection.clear();
  app.dirty = app.snapshot != app.saved_json;
  app.status = undo ? "Undone. Ctrl+Y brings it back." : "Redone.";
}

}  // namespace quarvel
