#include "app/shell/window_main.h"

#include <cstdio>

#include "app/app.h"
#include "app/shell/start.h"
#include "app/workers/window_wakeup.h"
#include "app/toolkit/window_host.h"
#include "platform/desktop.h"

namespace quarvel {

int run_window_mode(const std::vector<std::string>& args) {
  prepare_desktop();
  WindowSettings settings;
  settings.icon = app_icon();
  App app = default_app();
  read_start_recent(app);
  open_start_argument(app, args);
  auto outcome = run_window(app, settings);
  // Workers still running (an update check, a download) leave the closed window alone.
  window_wakeup()->window_closed();
  if (!outcome) {
    std::fprintf(stderr, "Error: %s\n", outcome.error().c_str());
    return 1;
  }
  return *outcome;
}

}  // namespace quarvel
