#include "app/project/reading_jobs.h"

#include <span>
#include <utility>

#include "app/project/history.h"
#include "app/project/project_files.h"
#include "document/add_records.h"
#include "document/doc_json.h"

namespace quarvel {

void read_table_later(App& app, const std::string& path, std::vector<std::uint8_t> bytes) {
  app.file_reading.submit(FileReadJob{FileReadJob::Kind::Table, path, std::move(bytes), {}, {}});
}

void read_folder_later(App& app, const std::string& folder) {
  app.file_reading.submit(FileReadJob{FileReadJob::Kind::SessionFolder, folder, {}, {}, {}, app.doc.spots.size()});
}

void add_table_analyses_later(App& app, const std::string& name, std::vector<Spot> spots) {
  app.file_reading.submit(
      FileReadJob{FileReadJob::Kind::TableAnalyses, name, {}, std::move(spots), {}, app.doc.spots.size()});
}

void open_project_pick(App& app, const std::string& path, std::vector<std::uint8_t> bytes) {
  if (bytes.empty() || bytes.size() > PROJECT_BYTES_READ_IN_FRAME) {
    app.file_reading.submit(
        FileReadJob{FileReadJob::Kind::Project, path, std::move(bytes), {}, doc_to_json(app.doc)});
    return;
  }
  auto doc = doc_from_json_bytes(std::span<const std::uint8_t>(bytes));
  if (doc) refresh_after_load(*doc);
  open_project_document(app, path, std::move(doc));
}

void forget_unreadable_project(App& app, const std::string& path, const std::string& why) {
  app.status = "Cannot open " + path + ": " + why;
  // recent.txt follows at the next file made current.
  std::erase(app.recent, path);
}

void open_project_document(App& app, const std::string& path, Result<Doc> doc) {
  if (!doc) {
    app.status = path + " is not a project file: " + doc.error();
    return;
  }
  end_checkpoint_comparison(app);
  app.doc = std::move(*doc);
  note_document_changed(app);
  app.result.reset();
  app.selection.clear();
  app.focus_spot.reset();
  app.filter_text.clear();
  app.analyses_filter = AnalysesFilter::All;
  begin_other_project(app);
  app.saved_json = doc_to_json(app.doc);
  app.status = "Opened " + path + ".";
  set_current_file(app, path);
}

namespace {

// Whether replacing the open document now would lose changes the user did not
// agree to lose: it changed after the opening was asked for (and the question,
// if any, answered), and differs from what was saved.
bool changed_since_asked(const App& app, const std::string& document_when_asked) {
  const std::string now = doc_to_json(app.doc);
  return now != document_when_asked && now != app.saved_json;
}

}  // namespace

void take_file_readings(App& app) {
  std::vector<FileReadOutcome> finished = app.file_reading.take_finished(app.file_read_wait);
  // The next checkpoint compares: what joined is an undo step of its own.
  if (!finished.empty()) app.checkpoint_pending = true;
  for (FileReadOutcome& done : finished) {
    switch (done.kind) {
      case FileReadJob::Kind::Table:
        if (!done.table) break;  // the file could not be read: passed over
        if (*done.table) {
          app.import_queue.push_back(std::move(done.table->value()));
        } else {
          app.status = done.table->error();
        }
        break;
      case FileReadJob::Kind::SessionFolder:
        app.status = join_prepared_analyses(app.doc, done.analyses);
        app.status += add_images(app.doc, std::move(done.images));
        note_document_changed(app);
        app.file_reading.free_later(std::move(done));
        break;
      case FileReadJob::Kind::TableAnalyses:
        app.status = join_prepared_analyses(app.doc, done.analyses);
        note_document_changed(app);
        app.file_reading.free_later(std::move(done));
        break;
      case FileReadJob::Kind::Project:
        if (done.unreadable) {
          forget_unreadable_project(app, done.path, *done.unreadable);
          break;
        }
        if (!done.doc) break;
        if (done.doc->ok() && changed_since_asked(app, done.document_when_asked)) {
          // Edits made while the file was read are not thrown away unasked.
          app.read_project = App::ReadProject{done.path, std::move(done.doc->value())};
          app.pending_action = ProjectAction{ProjectActionKind::OpenRead, done.path, {}};
          break;
        }
        open_project_document(app, done.path, std::move(*done.doc));
        break;
    }
  }
}

}  // namespace quarvel
