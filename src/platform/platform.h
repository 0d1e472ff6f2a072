#pragma once
// Services of the operating system and the desktop that the window program
// uses, behind one interface so that tests can put a fake in its place:
// native dialogs, the clipboard, processes, opening a web address and image
// decoding. Each implementation lives in its own source file.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace quarvel {

// One named filter of a file dialog, e.g. {"Quarvel project", {"quarvel", "json"}}.
struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot
  bool operator==(const FileFilter&) const = default;
};

// A picture as 8-bit RGBA, row by row, width * height * 4 bytes.
struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;
};

// What a finished child process left behind.
struct ProcessOutput {
  int exit_status = 0;  // the exit code, or 128 + signal number
  std::string out;      // standard output
  std::string err;      // standard error
};

class Platform {
 public:
  virtual ~Platform() = default;

  // Native dialogs. Each blocks the calling (UI) thread until it closes and
  // answers nothing when it was cancelled.
  virtual std::optional<std::string> open_file(const std::string& title,
                                               const std::vector<FileFilter>& filters) = 0;
  virtual std::vector<std::string> open_files(const std::string& title,
                                              const std::vector<FileFilter>& filters) = 0;
  virtual std::optional<std::string> save_file(const std::string& title, const FileFilter& filter,
                                               const std::string& proposed_name,
                                               const std::string& start_folder) = 0;
  virtual std::optional<std::string> pick_folder(const std::string& title) = 0;

  // Clipboard text (UTF-8). Empty when the clipboard holds no text.
  virtual std::string clipboard_text() = 0;
  virtual void set_clipboard_text(const std::string& text) = 0;

  // Starts `argv[0]` (found on the search path) with the given arguments,
  // without a shell, waits for it and captures both output streams. An error
  // only when the process could not be started at all.
  virtual Result<ProcessOutput> run_captured(const std::vector<std::string>& argv) = 0;

  // Opens a web address in the default browser; false when that failed.
  virtual bool open_url(const std::string& url) = 0;

  // Decodes PNG, JPEG, BMP or TIFF bytes (recognised by their content).
  virtual Result<RgbaImage> decode_image(std::span<const std::uint8_t> bytes) = 0;

  // Renders an SVG document enlarged by `scale` into PNG bytes with alpha,
  // text set in the program's own Liberation Sans; errors carry the reason.
  virtual Result<std::vector<std::uint8_t>> render_svg_png(std::string_view svg, float scale) = 0;

  // An environment variable of the process; nothing when it is unset. Tests
  // answer from their own table, so they never see the user's folders.
  virtual std::optional<std::string> environment_variable(const std::string& name);
};

// The implementation for this desktop (Linux: GTK dialogs where available,
// the X11 clipboard through GLFW, posix_spawn, xdg-open, stb_image and libtiff).
std::unique_ptr<Platform> make_desktop_platform();

}  // namespace quarvel
