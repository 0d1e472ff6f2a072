#pragma once
// The scripted states of the window that the manual's pictures show, each
// built from the demo session through the functions the pages themselves
// call (loading, naming, building the phase means, calculating).
#include <functional>
#include <string>
#include <vector>

#include "app/app.h"

namespace quarvel {

// One scripted use of the pointer, aimed at an item the window drew in the
// frame before (found by its text and, when given, its kind). ScrollTo turns
// the wheel over the middle of the page until that item stands near the top.
struct PointerStep {
  enum class Action { Click, Hover, ScrollTo };
  Action action = Action::Click;
  std::string text;
  std::string kind;
};

struct ScreenshotState {
  std::string name;       // the picture's file name without ".png"
  bool in_manual = true;  // one of the manual's pictures (else only for checking pages by eye)
  std::function<void(App&)> prepare;  // before the window opens
  std::vector<PointerStep> steps;     // then, one after the other, in the window
  std::function<void(App&)> later;    // once the window has drawn a few frames, before the steps
};

std::vector<ScreenshotState> screenshot_states();

}  // namespace quarvel
