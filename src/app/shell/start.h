#pragma once
// What the window opens at start: the project, series file or session folder
// named by the first argument.
#include <string>
#include <vector>

#include "app/app.h"

namespace quarvel {

// `args` are the process arguments, the program first. A project is opened
// and calculated and the Mass balance page shown; what cannot be read or is
// no project is passed over without a message.
void open_start_argument(App& app, const std::vector<std::string>& args);

// Reads the recent-files list into the App; any failure leaves it empty.
void read_start_recent(App& app);

// The window's icon, drawn: an accent tile with a ring, 256 x 256 RGBA.
RgbaImage app_icon();

}  // namespace quarvel
