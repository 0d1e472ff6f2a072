/*
 * Writes the document as readable text and, once the write succeeds, makes its path the current
 * file. Saving to the known file and saving through the dialog both end in saved_as, which renews
 * the text that has_unsaved_changes compares with. A failed write or a cancelled dialog returns
 * before that, so a waiting project action stays unanswered.
 */
#include "app/project/project_files.h"

#include <algorithm>
#include <span>

#include "app/project/recent_files.h"
#include "document/doc_json.h"
#include "platform/file_write.h"

namespace quarvel {
namespace {

Result<bool> write_text(const std::string& path, const std::string& text) {
  // A view of the string's own bytes, not a copy: `text` must stay unchanged until the write
  // returns.
  const auto* data = reinterpret_cast<const std::uint8_t*>(text.data());
  return write_file_whole(path, std::span<const std::uint8_t>(data, text.size()));
}

void saved_as(App& app, const std::string& path) {
  // Holds doc_to_json's form, not the readable text written to the file, because
  // has_unsaved_changes compares with doc_to_json.
  app.saved_json = doc_to_json(app.doc);
  app.dirty = false;
  app.status = path.empty() ? "Project saved." : "Saved " + path + ".";
  if (!path.empty()) set_current_file(app, path);
}

}  // namespace

FileFilter project_file_filter() { return FileFilter{"Quarvel project", {"quarvel", "json"}}; }

std::string file_name_of(const std::string& path) {
  const auto pos = path.find_last_of("/\\");
  return pos == std::string::npos ? path : path.substr(pos + 1);
}

void save_project(App& app, bool save_as) {
  const std::string text = doc_to_json_pretty(app.doc);
  if (app.current_file && !save_as) {
    const std::string path = *app.current_file;
    auto written = write_text(path, text);
    if (!written) {
      app.status = "Cannot write " + path + ": " + written.error();
      return;
    }
    saved_as(app, path);
    return;
  }
  std::string proposed = "project.quarvel";
  std::string folder;
  if (app.current_file) {
    proposed = file_name_of(*app.current_file);
    // A file at the root lies in the root folder; a bare name has no folder.
    const auto pos = app.current_file->find_last_of("/\\");
    // For "/a.quarvel" pos is 0 and the minimum of 1 keeps "/"; for "/data/a.quarvel" pos is 5,
    // giving "/data".
    if (pos != std::string::npos) folder = app.current_file->substr(0, std::max<std::size_t>(pos, 1));
  }
  auto chosen = app.platform->save_file("", project_file_filter(), proposed, folder);
  if (!chosen) return;
  auto written = write_text(*chosen, text);
  if (!written) {
    // After the dialog, too: a file that was not written must not look saved
    // or cancelled.
    app.status = "Cannot write " + *chosen + ": " + written.error();
    return;
  }
  saved_as(app, *chosen);
}

namespace {

std::optional<std::string> recent_list_file(const App& app) {
  return recent_file_path([&](const std::string& name) { return app.platform->environment_variable(name); });
}

}  // namespace

void set_current_file(App& app, const std::string& path) {
  app.current_file = path;
  push_recent(app.recent, path);
  auto file = recent_list_file(app);
  // Without a place for the list, the entry still stands in app.recent.
  if (!file) return;
  write_recent_list(*file, app.recent);
}

}  // namespace quarvel
