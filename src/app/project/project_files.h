#pragma once
// Save and Save as of the project file, and the file made current.
#include "app/app.h"

namespace quarvel {

// The dialog filter of project files.
FileFilter project_file_filter();

// Writes the whole document in the readable layout: to the current file
// (Save), or where the save dialog says (Save as, or no current file yet).
// A write that fails says so in the status line, also after the dialog, and
// leaves the project unsaved; a cancelled dialog changes nothing.
void save_project(App& app, bool save_as);

// Makes the path the current file and the newest recent entry, and rewrites
// recent.txt (a failure there is ignored).
void set_current_file(App& app, const std::string& path);

// The text after the last "/" or "\" (the whole text without either).
std::string file_name_of(const std::string& path);

}  // namespace quarvel
