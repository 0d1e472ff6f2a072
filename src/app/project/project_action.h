#pragma once
// Actions that throw the open project away: they wait for the user's answer
// while the project has unsaved changes.
#include <cstdint>
#include <string>
#include <vector>

namespace quarvel {

enum class ProjectActionKind : std::uint8_t {
  Close,                 // close the window
  OpenDialog,            // choose a project file in the open dialog
  LoadSyntheticExample,  // the two-phase example with a known answer
  LoadDemoSession,       // the built-in microprobe session
  OpenRecent,            // an entry of the recent-files list
  OpenBytes,             // a project file dropped on the window
  OpenRead,              // a project read on the worker, held in App::read_project
};

struct ProjectAction {
  ProjectActionKind kind = ProjectActionKind::Close;
  // OpenRecent: the entry chosen, held by its text so that a save made in
  // between (which reorders the list) cannot make another file open.
  // OpenBytes: the dropped file's path.
  std::string path;
  std::vector<std::uint8_t> bytes;  // OpenBytes: the file's content if read; empty: read from `path` later
};

}  // namespace quarvel
