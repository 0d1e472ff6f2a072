// Starts a program under the X server of DISPLAY, waits until its window is
// shown and has settled, sends it one close request as a window manager does
// (a WM_PROTOCOLS client message naming WM_DELETE_WINDOW) and waits for the
// program to end. Prints what happened; exits 0 only when one request ended
// the program with status 0.
//
//   quarvel_test_close_request <window title part> <settle seconds> <program> [arguments...]
#include <X11/Xlib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

Window find_window(Display* display, Window window, const char* title) {
  char* name = nullptr;
  if (XFetchName(display, window, &name) && name) {
    const bool match = std::strstr(name, title) != nullptr;
    XFree(name);
    XWindowAttributes attributes;
    if (match && XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable)
      return window;
  }
  Window root = 0, parent = 0, *children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, window, &root, &parent, &children, &count)) return 0;
  Window found = 0;
  for (unsigned int i = 0; i < count && !found; ++i) found = find_window(display, children[i], title);
  if (children) XFree(children);
  return found;
}

// The child's exit status once it ended within `seconds`, else -1.
int wait_for_exit(pid_t child, double seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    if (waitpid(child, &status, WNOHANG) == child) return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s <title part> <settle seconds> <program> [arguments...]\n", argv[0]);
    return 2;
  }
  const char* title = argv[1];
  const double settle = std::atof(argv[2]);
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "no X display\n");
    return 2;
  }
  std::vector<char*> child_argv(argv + 3, argv + argc);
  child_argv.push_back(nullptr);
  pid_t child = 0;
  if (posix_spawn(&child, argv[3], nullptr, nullptr, child_argv.data(), environ) != 0) {
    std::fprintf(stderr, "cannot start %s\n", argv[3]);
    return 2;
  }
  Window window = 0;
  for (int i = 0; i < 12000 && !window; ++i) {
    window = find_window(display, DefaultRootWindow(display), title);
    if (!window) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!window) {
    std::printf("no window\n");
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    return 1;
  }
  // The request is meant for a window that has finished drawing and waits for input.
  std::this_thread::sleep_for(std::chrono::duration<double>(settle));
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  XFlush(display);
  const auto sent = std::chrono::steady_clock::now();
  const int status = wait_for_exit(child, 20.0);
  XCloseDisplay(display);
  if (status < 0) {
    std::printf("still open\n");
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    return 1;
  }
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - sent).count();
  std::printf("closed with status %d after %.0f ms\n", status, ms);
  return status == 0 ? 0 : 1;
}
