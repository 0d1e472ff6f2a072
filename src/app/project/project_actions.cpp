#include "app/project/project_actions.h"

#include <GLFW/glfw3.h>

#include "app/project/examples.h"
#include "app/project/file_dialogs.h"
#include "app/project/history.h"
#include "app/project/project_files.h"
#include "app/project/reading_jobs.h"
#include "app/widgets/widgets.h"
#include "document/doc_json.h"
#include "platform/file_read.h"

namespace quarvel {
namespace {

void after_example(App& app) {
  begin_other_project(app);
  app.saved_json = doc_to_json(app.doc);
}

// As wide as the toolkit makes the button (its text measure is rounded up).
float button_width(const std::string& text, FontFamily family, float size) {
  FontScope face(family, size);
  return ImGui::CalcTextSize(text.c_str(), text.c_str() + text.size()).x + ImGui::GetStyle().FramePadding.x * 2.0f;
}

}  // namespace

bool has_unsaved_changes(const App& app) { return doc_to_json(app.doc) != app.saved_json; }

void request_project_action(App& app, ProjectAction action) {
  if (!has_unsaved_changes(app)) {
    run_project_action(app, action);
    return;
  }
  app.pending_action = std::move(action);
}

void run_project_action(App& app, const ProjectAction& action) {
  switch (action.kind) {
    case ProjectActionKind::Close:
      // update_frame tells the window; the close request that follows passes.
      app.close_confirmed = true;
      break;
    case ProjectActionKind::OpenDialog: pick_files(*app.platform, app.files, FileKind::Project); break;
    case ProjectActionKind::OpenRecent:
      // Read by the file reading worker; a file that cannot be opened is said at once.
      if (auto why = unreadable_file_reason(action.path)) {
        forget_unreadable_project(app, action.path, *why);
        break;
      }
      app.files.send(FilePick{action.path, FileKind::Project, {}});
      break;
    case ProjectActionKind::OpenBytes: app.files.send(FilePick{action.path, FileKind::Project, action.bytes}); break;
    case ProjectActionKind::OpenRead:
      if (app.read_project) {
        App::ReadProject read = std::move(*app.read_project);
        app.read_project.reset();
        open_project_document(app, read.path, std::move(read.doc));
      }
      break;
    case ProjectActionKind::LoadSyntheticExample:
      load_synthetic_example(app);
      after_example(app);
      break;
    case ProjectActionKind::LoadDemoSession:
      load_demo_session(app);
      after_example(app);
      break;
  }
}

std::optional<UnsavedAnswer> show_unsaved_changes_dialog(const ProjectAction& action) {
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoResize |
                                 ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings |
                                 ImGuiWindowFlags_NoMove;
  std::optional<UnsavedAnswer> answer;
  if (ImGui::Begin("Unsaved changes", nullptr, flags)) {
    const std::string text = action.kind == ProjectActionKind::Close
                                 ? "The project has changes that are not saved. Closing now discards them."
                                 : "The project has changes that are not saved. Opening another project discards them.";
    label(text);
    space(8.0f);
    // One row laid out from the right edge: Save first, then Cancel, then Discard changes.
    // The window sizes itself to its content, so the row is placed from the
    // widths of the text and the buttons alone: placing it from the room the
    // window had last frame made each frame's width feed the next, and the
    // window grew frame after frame.
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    const float row_width = button_width("Discard changes", FontFamily::Proportional, 14.0f) + spacing +
                            button_width("Cancel", FontFamily::Proportional, 14.0f) + spacing +
                            button_width("Save first", FontFamily::Bold, 14.0f);
    const float text_width = ImGui::CalcTextSize(text.c_str(), text.c_str() + text.size()).x;
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, text_width - row_width));
    const Rgba red = dark_theme() ? Rgba{255, 69, 58} : Rgba{215, 0, 21};
    ImGui::PushStyleColor(ImGuiCol_Text, red.vec4());
    if (button("Discard changes").clicked) answer = UnsavedAnswer::Discard;
    ImGui::PopStyleColor();
    ImGui::SameLine();
    if (button("Cancel").clicked) answer = UnsavedAnswer::Cancel;
    ImGui::SameLine();
    if (primary_button("Save first").clicked) answer = UnsavedAnswer::SaveFirst;
  }
  ImGui::End();
  if (!answer && key_pressed(GLFW_KEY_ESCAPE)) answer = UnsavedAnswer::Cancel;
  return answer;
}

void handle_unsaved_changes(App& app) {
  if (!app.pending_action) return;
  const ProjectAction waiting = *app.pending_action;
  const auto answer = show_unsaved_changes_dialog(waiting);
  if (!answer) return;
  switch (*answer) {
    case UnsavedAnswer::Cancel:
      app.pending_action.reset();
      app.read_project.reset();
      break;
    case UnsavedAnswer::Discard:
      app.pending_action.reset();
      run_project_action(app, waiting);
      break;
    case UnsavedAnswer::SaveFirst:
      save_project(app, false);
      // A save that did not happen keeps the question open rather than lose the changes.
      if (!has_unsaved_changes(app)) {
        app.pending_action.reset();
        run_project_action(app, waiting);
      }
      break;
  }
}

bool guard_close_request(App& app) {
  if (app.close_confirmed) return true;
  if (!has_unsaved_changes(app)) return true;
  app.pending_action = ProjectAction{ProjectActionKind::Close, {}, {}};
  return false;
}

}  // namespace quarvel
