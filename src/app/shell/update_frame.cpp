#include "app/shell/update_frame.h"

#include <GLFW/glfw3.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>

#include "app/dialogs/column_check_dialog.h"
#include "app/dialogs/outlier_windows.h"
#include "app/pages/images/picture_loading.h"
#include "app/pages/reference/manual_pdf.h"
#include "app/project/calculate.h"
#include "app/project/file_dialogs.h"
#include "app/project/history.h"
#include "app/project/project_actions.h"
#include "app/project/project_files.h"
#include "app/project/reading_jobs.h"
#include "app/shell/shell.h"
#include "app/widgets/theme.h"
#include "core/text.h"
#include "document/doc_json.h"
#include "platform/file_read.h"

namespace quarvel {
namespace {

std::string after_last_separator(const std::string& path) {
  auto pos = path.find_last_of("/\\");
  return pos == std::string::npos ? path : path.substr(pos + 1);
}

bool ends_with(const std::string& text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::optional<std::vector<std::uint8_t>> read_whole_file(const std::string& path) {
  auto text = read_regular_file(path);
  if (!text) return std::nullopt;
  return std::vector<std::uint8_t>(text->begin(), text->end());
}

void take_file_pick(App& app, FilePick& pick) {
  switch (pick.kind) {
    case FileKind::Project: open_project_pick(app, pick.path, pick.bytes); break;
    case FileKind::Series: load_series_pick(app, pick.path, pick.bytes); break;
    case FileKind::Table: read_table_later(app, pick.path, pick.bytes); break;
  }
}

void perform_export(App& app) {
  ExportRequest request = std::exchange(app.export_request, std::monostate{});
  if (auto* save = std::get_if<SaveBytes>(&request)) {
    report_save(app, save_bytes_dialog(*app.platform, save->name, save->bytes), save->name);
  } else if (auto* png = std::get_if<RenderPng>(&request)) {
    auto bytes = app.platform->render_svg_png(png->svg, png->scale);
    if (!bytes) {
      app.status = "Cannot draw " + png->name + ": " + bytes.error();
      return;
    }
    report_save(app, save_bytes_dialog(*app.platform, png->name, *bytes), png->name);
  }
}

void update_title(App& app, FrameIO& frame) {
  std::string title = window_title(app);
  if (title != app.title) {
    frame.set_title = title;
    app.title = std::move(title);
  }
}

bool pointer_button_held() {
  for (bool down : ImGui::GetIO().MouseDown)
    if (down) return true;
  return false;
}

// A checkpoint at most every half second of input time, never in the middle
// of a drag: a burst of edits or a whole drag becomes one undo step. When
// nothing could have changed the document since the last one, nothing is
// compared, and the window asks to be woken only while a checkpoint is
// waiting. A large document is compared over several frames, which the window
// draws at once (a drag holds the comparison and its release wakes
// the window); its text is written on a worker, which wakes the window when it
// is done; a later frame takes the step, and the next checkpoint waits for it.
void take_checkpoint(App& app, FrameIO& frame) {
  const bool held = pointer_button_held();
  bool idle = held && checkpoint_comparing(app) ? false : finish_checkpoint(app, false);
  if (idle && frame.time - app.last_checkpoint > CHECKPOINT_SPACING && !held) {
    app.last_checkpoint = frame.time;
    if (app.checkpoint_pending) {
      app.checkpoint_pending = false;
      start_checkpoint(app);
      idle = !checkpoint_under_way(app);
    }
  }
  // What this frame's input does to the document happens later in the frame.
  if (!frame.quiet) app.checkpoint_pending = true;
  if (held) return;  // a held button's release is input and wakes the window by itself
  if (checkpoint_comparing(app)) {
    frame.repaint = true;
  } else if (app.checkpoint_pending && idle) {
    frame.wake_at = app.last_checkpoint + CHECKPOINT_SPACING;
  }
}

// While a text field is being edited its own undo acts on its text.
void handle_undo_keys(App& app) {
  if (keyboard_focus_id() != 0) return;
  if (consume_shortcut(GLFW_KEY_Z, true) || consume_shortcut(GLFW_KEY_Y)) {
    undo_redo(app, false);
  } else if (consume_shortcut(GLFW_KEY_Z)) {
    undo_redo(app, true);
  }
}

void handle_file_shortcuts(App& app) {
  if (consume_shortcut(GLFW_KEY_S, true)) {
    save_project(app, true);
  } else if (consume_shortcut(GLFW_KEY_S)) {
    save_project(app, false);
  }
  if (consume_shortcut(GLFW_KEY_O)) request_project_action(app, ProjectAction{ProjectActionKind::OpenDialog, {}, {}});
  if (consume_shortcut(GLFW_KEY_ENTER)) {
    calculate(app, false);
    app.page = Page::MassBalance;
  }
}

void handle_page_shortcuts(App& app) {
  constexpr Page pages[] = {Page::Analyses, Page::Images, Page::Phases, Page::Charge, Page::MassBalance,
                            Page::RunSeries};
  for (int i = 0; i < 6; ++i) {
    if (consume_shortcut(GLFW_KEY_1 + i)) app.page = pages[i];
  }
  if (key_pressed(GLFW_KEY_F1)) app.page = Page::Manual;
}

void handle_dropped_files(App& app, FrameIO& frame) {
  for (const DroppedFile& dropped : frame.dropped) {
    if (!dropped.path) continue;
    const std::string& path = *dropped.path;
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
      read_folder_later(app, path);
      app.page = Page::Analyses;
      continue;
    }
    const std::string lower = ascii_lowercase(path);
    if (!ends_with(lower, ".json") && !ends_with(lower, ".quarvel") && !ends_with(lower, ".quarvel-series")) {
      // A table is read by the file reading worker, however large; one that
      // cannot be opened is passed over here, as before.
      if (readable_regular_file(path)) app.files.send(FilePick{path, FileKind::Table, {}});
      continue;
    }
    if (app.page != Page::RunSeries && !ends_with(lower, ".quarvel-series")) {
      // A project replaces the open one only past the unsaved-changes guard;
      // the file reading worker reads it then. One that cannot be opened is
      // passed over here, as before.
      if (!unreadable_file_reason(path))
        request_project_action(app, ProjectAction{ProjectActionKind::OpenBytes, path, {}});
      continue;
    }
    auto bytes = read_whole_file(path);
    if (!bytes) continue;
    app.files.send(FilePick{path, FileKind::Series, std::move(*bytes)});
  }
}

}  // namespace

void report_save(App& app, const SaveResult& saved, const std::string& name) {
  if (saved.outcome == SaveOutcome::Written) {
    app.status = name + " saved.";
  } else if (saved.outcome == SaveOutcome::Failed) {
    // A write that failed must not look like a cancelled dialog.
    app.status = "Cannot write " + saved.path + ": " + saved.error;
  }
}

std::string window_title(const App& app) {
  if (!app.current_file) return std::string(APP_NAME);
  std::string title = after_last_separator(*app.current_file);
  if (app.dirty) title += " *";
  return title + " - " + std::string(APP_NAME);
}

void update_frame(App& app, FrameIO& frame) {
  // Views of all analyses are kept from frame to frame. Code outside the
  // frame may have changed the document; input that widgets act on may change
  // it in this frame, unless it is a drag of an item that says its drag
  // changes nothing the views are made from (what changes it before the
  // panels are drawn, and every action that replaces it, says so itself).
  if (frame.app_changed_outside) note_document_changed(app);
  const InputEdit input = input_may_edit();
  // 1. Files that earlier frames queued.
  for (FilePick& pick : app.files.take_all()) take_file_pick(app, pick);
  take_file_readings(app);
  take_series_results(app);
  take_manual_pdf_outcome(app);
  // 2. A waiting export.
  perform_export(app);
  // 3. Undo checkpoint.
  take_checkpoint(app, frame);
  // 5. Undo and redo keys.
  handle_undo_keys(app);
  // 6. Close request: held back while the project has unsaved changes.
  if (frame.close_requested && !guard_close_request(app)) frame.cancel_close = true;
  // 7. Shortcuts.
  handle_file_shortcuts(app);
  handle_page_shortcuts(app);
  // 8. Dialogs: the unsaved-changes question.
  handle_unsaved_changes(app);
  if (app.close_confirmed) frame.close = true;
  // 9. Theme.
  const Theme wanted = app.dark_mode ? Theme::Dark : Theme::Light;
  if (app.applied_theme != wanted) {
    install_theme(app.dark_mode);
    app.applied_theme = wanted;
  }
  // 10. Dropped files.
  handle_dropped_files(app, frame);
  // 11. Panels, then the scroll-bar handles and the focus ring over them.
  show_panels(app);
  // The column check goes over the panels, after them: a modal window begun
  // before the first top-level windows of the frame exist trips the toolkit.
  show_import_queue(app);
  show_analyses_windows(app);
  paint_scroll_handles();
  paint_focus_ring();
  // A large picture goes to the graphics card a few tiles per frame, and only
  // while its page is shown: one left unfinished is dropped.
  if (app.page != Page::Images) drop_unfinished_picture(app);
  if (picture_upload_under_way(app)) frame.repaint = true;
  if (input_may_change_views(input)) note_document_changed(app);
  // Last, so the title shows what this frame did: a checkpoint taken by a
  // timer's frame finds the unsaved edit, and no frame may follow it.
  update_title(app, frame);
}

}  // namespace quarvel
