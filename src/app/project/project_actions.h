#pragma once
// The actions that replace the open project (or close the window) and the
// guard that asks first while the project has unsaved changes.
#include <optional>

#include "app/app.h"

namespace quarvel {

// The project differs from what was last saved, opened or loaded: compared
// afresh, not taken from the last checkpoint.
bool has_unsaved_changes(const App& app);

// Runs the action at once when nothing would be lost; otherwise it waits
// for the user's answer (replacing any action that was waiting).
void request_project_action(App& app, ProjectAction action);

// Runs the action now.
void run_project_action(App& app, const ProjectAction& action);

enum class UnsavedAnswer : std::uint8_t { Cancel, SaveFirst, Discard };

// The body of the "Unsaved changes" window for a waiting action: its text and
// the row Discard changes, Cancel, Save first. The answer of this frame, if any
// (Escape counts as Cancel).
std::optional<UnsavedAnswer> show_unsaved_changes_dialog(const ProjectAction& action);

// Draws the window while an action waits and carries out the answer.
void handle_unsaved_changes(App& app);

// The window's close request: true when the window may close now; otherwise
// the close waits as the action Close.
bool guard_close_request(App& app);

}  // namespace quarvel
