#include "app/workers/window_wakeup.h"

#include "app/toolkit/toolkit.h"

namespace quarvel {

void WindowWakeup::request() {
  // Held across the call, so window_closed() cannot return while a wake-up is
  // still on its way into the toolkit.
  std::lock_guard lock(mutex_);
  if (open_) request_repaint_from_any_thread();
}

void WindowWakeup::window_closed() {
  std::lock_guard lock(mutex_);
  open_ = false;
}

std::shared_ptr<WindowWakeup> window_wakeup() {
  static auto* const wakeup = new std::shared_ptr<WindowWakeup>(std::make_shared<WindowWakeup>());
  return *wakeup;
}

}  // namespace quarvel
