#pragma once
// What the file reading worker is given to do, and how its results join the
// project: at the start of a frame, whole, in the order the jobs came.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/app.h"

namespace quarvel {

// A project file larger than this is read on the worker; a smaller one (up
// to some 2,000 analyses) is read within the frame.
inline constexpr std::size_t PROJECT_BYTES_READ_IN_FRAME = std::size_t{1} << 20;

// A table file picked or dropped: read (from its path when `bytes` is empty)
// and queued for the column check, or its message put in the status line.
void read_table_later(App& app, const std::string& path, std::vector<std::uint8_t> bytes);
// A session folder: its analyses and calibrated pictures join the project.
void read_folder_later(App& app, const std::string& folder);
// The analyses of a table let through the column check: their phase
// suggestions are made, then they join the project.
void add_table_analyses_later(App& app, const std::string& name, std::vector<Spot> spots);
// A project pick: opened at once when its bytes came with it and are few,
// else read (from its path when `bytes` is empty) on the worker first.
void open_project_pick(App& app, const std::string& path, std::vector<std::uint8_t> bytes);
// A project file that cannot be read: the status line says why, and it leaves
// the recent-files list.
void forget_unreadable_project(App& app, const std::string& path, const std::string& why);

// Replaces the open document by a project read from a file, or says why the
// file is not one.
void open_project_document(App& app, const std::string& path, Result<Doc> doc);

// Takes what the worker finished into the App.
void take_file_readings(App& app);

}  // namespace quarvel
