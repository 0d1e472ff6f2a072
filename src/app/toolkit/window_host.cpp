#include "app/toolkit/window_host.h"

#define GL_GLEXT_PROTOTYPES
#include <GLFW/glfw3.h>
#include <GL/glext.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string_view>

#include "app/shell/update_frame.h"
#include "app/toolkit/gl_grey_levels.h"
#include "app/toolkit/gl_picture_warm_up.h"
#include "app/toolkit/textures.h"
#include "app/toolkit/toolkit.h"
#include "platform/image_decode.h"

namespace quarvel {
namespace {

std::string glfw_failure;

void remember_glfw_error(int, const char* description) {
  if (glfw_failure.empty() && description) glfw_failure = description;
}

struct HostState {
  std::vector<DroppedFile> dropped;
  bool input_seen = false;
};

HostState& host_of(GLFWwindow* window) { return *static_cast<HostState*>(glfwGetWindowUserPointer(window)); }

void on_drop(GLFWwindow* window, int count, const char** paths) {
  HostState& host = host_of(window);
  for (int i = 0; i < count; ++i) {
    if (!paths[i]) continue;
    std::string path = paths[i];
    auto slash = path.find_last_of('/');
    host.dropped.push_back(DroppedFile{path, slash == std::string::npos ? path : path.substr(slash + 1)});
  }
  host.input_seen = true;
}

// Every kind of input marks the window as busy, so that the frames that answer
// it are drawn at once instead of after the next idle wake-up. Installed
// before the toolkit's backend, which calls these after its own.
void on_mouse_button(GLFWwindow* window, int, int, int) { host_of(window).input_seen = true; }
void on_key(GLFWwindow* window, int, int, int, int) { host_of(window).input_seen = true; }
void on_char(GLFWwindow* window, unsigned int) { host_of(window).input_seen = true; }
void on_scroll(GLFWwindow* window, double, double) { host_of(window).input_seen = true; }
void on_focus(GLFWwindow* window, int) { host_of(window).input_seen = true; }
void on_cursor_enter(GLFWwindow* window, int) { host_of(window).input_seen = true; }
void on_cursor_move(GLFWwindow* window, double, double) { host_of(window).input_seen = true; }
void on_close_request(GLFWwindow* window) { host_of(window).input_seen = true; }
// A resized or uncovered window needs its picture again.
void on_framebuffer_size(GLFWwindow* window, int, int) { host_of(window).input_seen = true; }
void on_refresh(GLFWwindow* window) { host_of(window).input_seen = true; }

void install_input_callbacks(GLFWwindow* window) {
  glfwSetDropCallback(window, on_drop);
  glfwSetMouseButtonCallback(window, on_mouse_button);
  glfwSetKeyCallback(window, on_key);
  glfwSetCharCallback(window, on_char);
  glfwSetScrollCallback(window, on_scroll);
  glfwSetWindowFocusCallback(window, on_focus);
  glfwSetCursorEnterCallback(window, on_cursor_enter);
  glfwSetCursorPosCallback(window, on_cursor_move);
  glfwSetWindowCloseCallback(window, on_close_request);
  glfwSetFramebufferSizeCallback(window, on_framebuffer_size);
  glfwSetWindowRefreshCallback(window, on_refresh);
}

// Waits for input, a repaint request from a worker, or the time a frame asked
// to be woken at; with nothing pending it sleeps until the next event.
void wait_for_work(const std::optional<double>& wake_at) {
  if (!wake_at) {
    glfwWaitEvents();
    return;
  }
  // A little past the moment, so that the frame finds it passed.
  const double wait = *wake_at + 0.002 - glfwGetTime();
  if (wait > 0.0) {
    glfwWaitEventsTimeout(wait);
  } else {
    glfwPollEvents();
  }
}

// Reads the framebuffer (bottom row first) into a top-down RGBA picture.
RgbaImage read_framebuffer(GLFWwindow* window) {
  int w = 0, h = 0;
  glfwGetFramebufferSize(window, &w, &h);
  RgbaImage image{static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), {}};
  std::vector<std::uint8_t> raw(static_cast<std::size_t>(w) * h * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
  image.pixels.resize(raw.size());
  const std::size_t row = static_cast<std::size_t>(w) * 4;
  for (int y = 0; y < h; ++y)
    std::copy_n(raw.data() + static_cast<std::size_t>(h - 1 - y) * row, row, image.pixels.data() + y * row);
  return image;
}

bool save_png(const RgbaImage& image, const std::string& path) {
  auto png = encode_png_rgba(image);
  if (!png) return false;
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
  return static_cast<bool>(out);
}

// Textures in the window's OpenGL context: linear filtering, clamped edges.
class GlTextures final : public TextureBackend {
 public:
  ImTextureID create(std::uint32_t width, std::uint32_t height, const std::uint8_t* rgba) override {
    return made(width, height, rgba, false);
  }
  bool takes_grey() const override { return swizzle_; }
  ImTextureID create_grey(std::uint32_t width, std::uint32_t height, const std::uint8_t* levels) override {
    return swizzle_ ? made(width, height, levels, true) : ImTextureID{};
  }
  void destroy(ImTextureID id) override {
    const auto name = static_cast<GLuint>(reinterpret_cast<std::uintptr_t>(id));
    glDeleteTextures(1, &name);
  }
  std::uint32_t max_side() const override { return max_side_; }
  ImDrawCallback grey_levels_callback() const override { return &draw_with_grey_levels; }
  void query() {
    GLint side = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &side);
    // A test switch stands in for a card with smaller textures.
    if (const char* limit = std::getenv("QUARVEL_MAX_TEXTURE_SIZE")) side = std::min(side, std::atoi(limit));
    max_side_ = static_cast<std::uint32_t>(std::max(side, 64));
    // Grey pictures are kept as one channel read back as grey where the
    // context can say so (OpenGL 3.3, or 3.0 with the extension).
    GLint major = 0, minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    swizzle_ = major > 3 || (major == 3 && minor >= 3);
    GLint extensions = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &extensions);
    for (GLint i = 0; i < extensions && !swizzle_; ++i) {
      const auto* name = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
      swizzle_ = name && std::string_view(name) == "GL_ARB_texture_swizzle";
    }
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
    }  // a 3.0 context without the version queries
  }

 private:
  ImTextureID made(std::uint32_t width, std::uint32_t height, const std::uint8_t* bytes, bool grey) {
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
    }  // errors of earlier calls are not this upload's
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    GLuint id = 0;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (grey) {
      const GLint as_grey[] = {GL_RED, GL_RED, GL_RED, GL_ONE};
      glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, as_grey);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, static_cast<GLsizei>(width), static_cast<GLsizei>(height), 0, GL_RED,
                   GL_UNSIGNED_BYTE, bytes);
    } else {
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(width), static_cast<GLsizei>(height), 0, GL_RGBA,
                   GL_UNSIGNED_BYTE, bytes);
    }
    const bool failed = glGetError() != GL_NO_ERROR;
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    if (failed) {
      glDeleteTextures(1, &id);
      return ImTextureID{};
    }
    return reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(id));
  }

  std::uint32_t max_side_ = 2048;
  bool swizzle_ = false;
};

}  // namespace

Result<int> run_window(App& app, const WindowSettings& settings) {
  glfw_failure.clear();
  glfwSetErrorCallback(remember_glfw_error);
  if (!glfwInit()) return Error{glfw_failure.empty() ? "the window system cannot be started" : glfw_failure};

  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
  GLFWwindow* window = glfwCreateWindow(settings.width, settings.height, settings.title.c_str(), nullptr, nullptr);
  if (!window) {
    std::string why = glfw_failure.empty() ? "the window cannot be created" : glfw_failure;
    glfwTerminate();
    return Error{why};
  }
  glfwMakeContextCurrent(window);
  glfwSwapInterval(1);
  glfwSetWindowSizeLimits(window, settings.min_width, settings.min_height, GLFW_DONT_CARE, GLFW_DONT_CARE);
  if (settings.icon && settings.icon->width > 0 && settings.icon->height > 0) {
    GLFWimage icon{static_cast<int>(settings.icon->width), static_cast<int>(settings.icon->height),
                   const_cast<unsigned char*>(settings.icon->pixels.data())};
    glfwSetWindowIcon(window, 1, &icon);
  }
  HostState host;
  glfwSetWindowUserPointer(window, &host);
  install_input_callbacks(window);

  IMGUI_CHECKVERSION();
  ImGuiContext* context = ImGui::CreateContext();
  ImGui::SetCurrentContext(context);
  configure_context();  // installs the interface fonts
  ImGui_ImplGlfw_InitForOpenGL(window, true);
  ImGui_ImplOpenGL3_Init("#version 130");
  set_repaint_hook([] { glfwPostEmptyEvent(); });
  auto textures = std::make_shared<GlTextures>();
  textures->query();
  set_texture_backend(textures);

  const char* shot = std::getenv("QUARVEL_SCREENSHOT");
  const std::string shot_prefix = shot ? shot : "";
  int shot_frames = 10;
  if (const char* n = std::getenv("QUARVEL_SCREENSHOT_FRAMES")) shot_frames = std::max(1, std::atoi(n));
  int frame_count = 0;
  int busy_frames = 3;  // frames still to draw without waiting for input
  bool repaint_asked = false;
  std::optional<double> wake_at;
  // Only while the project has pictures to show: a window that shows none
  // never pays for the compiles.
  PictureDrawWarmUp warm_up;
  const auto warm_up_due = [&] { return !warm_up.done() && !app.doc.images.empty(); };

  while (true) {
    bool woken_by_worker = false;
    if (shot_prefix.empty()) {
      woken_by_worker = take_repaint_request();
      if (busy_frames > 0 || woken_by_worker || repaint_asked || warm_up_due()) {
        glfwPollEvents();
      } else {
        wait_for_work(wake_at);
        woken_by_worker = take_repaint_request();
      }
    } else {
      glfwPollEvents();
    }
    // Input takes a few frames to settle (hover, release, layout).
    const bool input = host.input_seen;
    if (input) busy_frames = 4;
    host.input_seen = false;

    FrameIO frame;
    frame.time = glfwGetTime();
    frame.close_requested = glfwWindowShouldClose(window);
    frame.dropped = std::move(host.dropped);
    host.dropped.clear();
    frame.quiet = !input && !woken_by_worker && busy_frames == 0 && !settings.before_frame;

    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplGlfw_NewFrame();
    if (settings.before_frame) {
      settings.before_frame(app, frame_count);
      frame.app_changed_outside = true;
    }
    ImGui::NewFrame();
    update_frame(app, frame);
    ImGui::Render();
    if (frame.set_title) glfwSetWindowTitle(window, frame.set_title->c_str());

    int fb_w = 0, fb_h = 0;
    glfwGetFramebufferSize(window, &fb_w, &fb_h);
    // From the second frame on, so that the window shows first, and in frames
    // no input arrived in, so that a compile never holds the answer to a
    // click or a key; the clear below covers what it draws.
    if (frame_count > 0 && !input && warm_up_due()) {
      warm_up.step(textures, fb_w, fb_h);
    }
    glViewport(0, 0, fb_w, fb_h);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    ++frame_count;

    if (!shot_prefix.empty() && frame_count == shot_frames) {
      save_png(read_framebuffer(window), shot_prefix + "-dark.png");
      app.dark_mode = false;
    } else if (!shot_prefix.empty() && frame_count == 2 * shot_frames) {
      save_png(read_framebuffer(window), shot_prefix + "-light.png");
      glfwSwapBuffers(window);
      break;
    }
    glfwSwapBuffers(window);
    if (busy_frames > 0) --busy_frames;
    repaint_asked = frame.repaint;
    wake_at = frame.wake_at;

    // A confirmed close comes back as a close request, which then passes; the
    // flag alone wakes nothing, so the next frame follows at once.
    if (frame.close) {
      glfwSetWindowShouldClose(window, GLFW_TRUE);
      busy_frames = std::max(busy_frames, 1);
    }
    if (frame.close_requested) {
      if (frame.cancel_close) {
        glfwSetWindowShouldClose(window, GLFW_FALSE);
        busy_frames = 4;
      } else {
        break;
      }
    }
  }

  set_repaint_hook(nullptr);
  // Textures still held (by the App) are not freed after the context is gone.
  set_texture_backend(nullptr);
  textures.reset();
  release_grey_levels();
  ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplGlfw_Shutdown();
  ImGui::DestroyContext(context);
  glfwDestroyWindow(window);
  glfwTerminate();
  return 0;
}

}  // namespace quarvel
