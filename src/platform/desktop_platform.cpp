// The platform of a Linux desktop.
#include <GLFW/glfw3.h>

#include <cstdlib>

#include "platform/image_decode.h"
#include "platform/native_dialogs.h"
#include "platform/platform.h"
#include "platform/process.h"
#include "platform/svg_raster.h"

namespace quarvel {
namespace {

class DesktopPlatform final : public Platform {
 public:
  std::optional<std::string> open_file(const std::string& title, const std::vector<FileFilter>& filters) override {
    return native_open_file(title, filters);
  }
  std::vector<std::string> open_files(const std::string& title, const std::vector<FileFilter>& filters) override {
    return native_open_files(title, filters);
  }
  std::optional<std::string> save_file(const std::string& title, const FileFilter& filter,
                                       const std::string& proposed_name, const std::string& start_folder) override {
    return native_save_file(title, filter, proposed_name, start_folder);
  }
  std::optional<std::string> pick_folder(const std::string& title) override { return native_pick_folder(title); }

  // The X11 clipboard is served by GLFW once it runs; before that (or without
  // a display) there is simply no text.
  std::string clipboard_text() override {
    const char* text = glfwGetClipboardString(nullptr);
    return text ? std::string(text) : std::string();
  }
  void set_clipboard_text(const std::string& text) override { glfwSetClipboardString(nullptr, text.c_str()); }

  Result<ProcessOutput> run_captured(const std::vector<std::string>& argv) override {
    return run_process_captured(argv);
  }

  bool open_url(const std::string& url) override {
    // The address is one argument of xdg-open; nothing is interpreted by a shell.
    return start_process_detached({"xdg-open", url});
  }

  Result<RgbaImage> decode_image(std::span<const std::uint8_t> bytes) override { return decode_image_bytes(bytes); }

  Result<std::vector<std::uint8_t>> render_svg_png(std::string_view svg, float scale) override {
    return quarvel::render_svg_png(svg, scale);
  }
};

}  // namespace

std::optional<std::string> Platform::environment_variable(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (!value) return std::nullopt;
  return std::string(value);
}

std::unique_ptr<Platform> make_desktop_platform() { return std::make_unique<DesktopPlatform>(); }

}  // namespace quarvel
