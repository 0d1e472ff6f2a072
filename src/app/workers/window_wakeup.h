#pragma once
// Worker threads (the update check, the manual download) ask the window for a
// new frame when their result is ready. The window may be gone by then: once
// it has closed, a wake-up does nothing, so no worker touches the toolkit
// while the program winds down.
#include <memory>
#include <mutex>

namespace quarvel {

class WindowWakeup {
 public:
  // Asks the window for a frame, unless it has closed.
  void request();
  // Called once the window has closed; no later request reaches the toolkit.
  void window_closed();

 private:
  std::mutex mutex_;
  bool open_ = true;
};

// The one wake-up of the program's window. It is never destroyed, so a worker
// that outlives main() still finds it.
std::shared_ptr<WindowWakeup> window_wakeup();

}  // namespace quarvel
