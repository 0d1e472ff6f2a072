#include "platform/svg_raster.h"

#include "platform/fonts.h"
#include "platform/image_decode.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <gio/gio.h>
#include <librsvg/rsvg.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <thread>

namespace quarvel {
namespace {

// Cairo's image surfaces cannot be wider or taller than this.
constexpr std::uint32_t CAIRO_MAX_SIDE = 32767;

// Whatever family a text asks for, it is set in Liberation Sans, and what
// that face lacks in the fallback face: the only two families the private
// configuration knows.
constexpr const char* FONT_FAMILIES = R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <match target="pattern">
    <edit name="family" mode="assign_replace" binding="strong">
      <string>Liberation Sans</string>
      <string>DejaVu Sans</string>
    </edit>
  </match>
</fontconfig>
)";

struct EmbeddedFace {
  const char* name;
  std::span<const std::uint8_t> (*bytes)();
};
constexpr EmbeddedFace FACES[] = {
    {"LiberationSans-Regular.ttf", ui_regular_font},
    {"LiberationSans-Bold.ttf", ui_bold_font},
    {"DejaVuSans.ttf", ui_fallback_font},
};

// Fontconfig, FreeType and HarfBuzz open faces by file name only, so each face
// carried in the program becomes an anonymous file in memory, named through
// /proc/self/fd: no font folder of the system is needed. The descriptor
// stays open for the life of the program, as the configuration does.
Result<std::string> face_file(const EmbeddedFace& face) {
  const int fd = ::memfd_create(face.name, MFD_CLOEXEC);
  if (fd < 0) return Error{std::string("the font ") + face.name + " cannot be loaded: " + std::strerror(errno)};
  const std::span<const std::uint8_t> bytes = face.bytes();
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const std::string why = n < 0 ? std::strerror(errno) : "nothing written";
      ::close(fd);
      return Error{std::string("the font ") + face.name + " cannot be loaded: " + why};
    }
    done += static_cast<std::size_t>(n);
  }
  return "/proc/self/fd/" + std::to_string(fd);
}

// A fontconfig configuration that knows the program's faces and nothing else
// (no system font folders, no user configuration). Made once and kept: Pango
// never gives back its reference to a configuration, so a new one per
// rendering would pile up.
Result<FcConfig*> private_font_config() {
  static std::once_flag once;
  static FcConfig* config = nullptr;
  static std::string failure;
  std::call_once(once, [] {
    FcConfig* c = FcConfigCreate();
    if (!c) {
      failure = "the font configuration cannot be created";
      return;
    }
    for (const EmbeddedFace& face : FACES) {
      const Result<std::string> file = face_file(face);
      if (!file || !FcConfigAppFontAddFile(c, reinterpret_cast<const FcChar8*>(file->c_str()))) {
        failure = file ? std::string("the font ") + face.name + " cannot be read" : file.error();
        FcConfigDestroy(c);
        return;
      }
    }
    if (!FcConfigParseAndLoadFromMemory(c, reinterpret_cast<const FcChar8*>(FONT_FAMILIES), FcTrue)) {
      failure = "the font families cannot be set";
      FcConfigDestroy(c);
      return;
    }
    config = c;
  });
  if (!config) return Error{failure};
  return config;
}

struct GObjectUnref {
  void operator()(gpointer p) const { g_object_unref(p); }
};
struct CairoSurfaceDestroy {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct CairoDestroy {
  void operator()(cairo_t* c) const { cairo_destroy(c); }
};

std::string take_message(GError* error, const char* fallback) {
  if (!error) return fallback;
  std::string message = error->message ? error->message : fallback;
  g_error_free(error);
  return message;
}

std::uint32_t scaled_side(double units, float scale) {
  const double v = std::round(units * static_cast<double>(scale));
  if (!(v > 0.0)) return 0;
  if (v >= 4294967295.0) return 4294967295u;
  return static_cast<std::uint32_t>(v);
}

// Pango's default font map is kept per thread: installing ours on a thread of
// its own leaves the fonts of the rest of the program (dialogs) alone, and it
// is in place before anything on this thread asks Pango for fonts.
class ThreadFontMap {
 public:
  explicit ThreadFontMap(FcConfig* config) {
    PangoFontMap* map = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
    if (!map) return;
    pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(map), config);
    pango_cairo_font_map_set_default(PANGO_CAIRO_FONT_MAP(map));
    g_object_unref(map);
    installed_ = true;
  }
  // Fonts handed out keep the map alive; shutting it down first lets it,
  // and the configuration it holds, go.
  ~ThreadFontMap() {
    if (!installed_) return;
    pango_fc_font_map_shutdown(PANGO_FC_FONT_MAP(pango_cairo_font_map_get_default()));
    pango_cairo_font_map_set_default(nullptr);
  }
  ThreadFontMap(const ThreadFontMap&) = delete;
  ThreadFontMap& operator=(const ThreadFontMap&) = delete;
  bool installed() const { return installed_; }

 private:
  bool installed_ = false;
};

// Cairo keeps premultiplied native-endian ARGB; PNG wants straight RGBA.
// (Cairo's own PNG writer drops the alpha channel of opaque pictures.)
RgbaImage straight_rgba(cairo_surface_t* surface, PixelSize size) {
  RgbaImage image{size.width, size.height, {}};
  image.pixels.resize(std::size_t{size.width} * size.height * 4);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const auto stride = static_cast<std::size_t>(cairo_image_surface_get_stride(surface));
  std::uint8_t* out = image.pixels.data();
  for (std::uint32_t y = 0; y < size.height; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + stride * y);
    for (std::uint32_t x = 0; x < size.width; ++x, out += 4) {
      const std::uint32_t argb = row[x];
      const std::uint32_t a = argb >> 24;
      if (a == 0) continue;
      const auto straight = [a](std::uint32_t c) { return static_cast<std::uint8_t>((c * 255 + a / 2) / a); };
      out[0] = straight((argb >> 16) & 0xff);
      out[1] = straight((argb >> 8) & 0xff);
      out[2] = straight(argb & 0xff);
      out[3] = static_cast<std::uint8_t>(a);
    }
  }
  return image;
}

Result<std::vector<std::uint8_t>> render_on_this_thread(std::string_view svg, float scale) {
  const Result<FcConfig*> config = private_font_config();
  if (!config) return Error{config.error()};
  const ThreadFontMap font_map(*config);
  if (!font_map.installed()) return Error{"the font map cannot be created"};

  // The program's own documents may embed large pictures as data addresses,
  // so the XML size limits are lifted; without a base file nothing outside
  // the text is loaded.
  std::unique_ptr<GInputStream, GObjectUnref> stream(
      g_memory_input_stream_new_from_data(svg.data(), static_cast<gssize>(svg.size()), nullptr));
  GError* error = nullptr;
  std::unique_ptr<RsvgHandle, GObjectUnref> handle(
      rsvg_handle_new_from_stream_sync(stream.get(), nullptr, RSVG_HANDLE_FLAG_UNLIMITED, nullptr, &error));
  if (!handle) return Error{take_message(error, "the SVG cannot be read")};
  if (error) g_error_free(error);

  double width = 0.0, height = 0.0;
  if (!rsvg_handle_get_intrinsic_size_in_pixels(handle.get(), &width, &height)) {
    gboolean has_viewbox = FALSE;
    RsvgRectangle viewbox{};
    rsvg_handle_get_intrinsic_dimensions(handle.get(), nullptr, nullptr, nullptr, nullptr, &has_viewbox, &viewbox);
    width = has_viewbox ? viewbox.width : 0.0;
    height = has_viewbox ? viewbox.height : 0.0;
  }
  const PixelSize size = scaled_picture_size(width, height, scale);
  if (size.width == 0 || size.height == 0 ||
      std::uint64_t{size.width} * std::uint64_t{size.height} > MAX_PICTURE_PIXELS || size.width > CAIRO_MAX_SIDE ||
      size.height > CAIRO_MAX_SIDE)
    return Error{"Picture of " + std::to_string(size.width) + " x " + std::to_string(size.height) +
                 " pixels cannot be drawn"};

  std::unique_ptr<cairo_surface_t, CairoSurfaceDestroy> surface(cairo_image_surface_create(
      CAIRO_FORMAT_ARGB32, static_cast<int>(size.width), static_cast<int>(size.height)));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
    return Error{cairo_status_to_string(cairo_surface_status(surface.get()))};
  {
    std::unique_ptr<cairo_t, CairoDestroy> cr(cairo_create(surface.get()));
    cairo_scale(cr.get(), scale, scale);
    const RsvgRectangle viewport{0.0, 0.0, width, height};
    if (!rsvg_handle_render_document(handle.get(), cr.get(), &viewport, &error))
      return Error{take_message(error, "the SVG cannot be drawn")};
    if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) return Error{cairo_status_to_string(cairo_status(cr.get()))};
  }
  cairo_surface_flush(surface.get());
  return encode_png_rgba(straight_rgba(surface.get(), size));
}

}  // namespace

PixelSize scaled_picture_size(double width, double height, float scale) {
  return {scaled_side(width, scale), scaled_side(height, scale)};
}

Result<std::vector<std::uint8_t>> render_svg_png(std::string_view svg, float scale) {
  Result<std::vector<std::uint8_t>> outcome = Error{"the SVG cannot be drawn"};
  try {
    std::thread worker([&] { outcome = render_on_this_thread(svg, scale); });
    worker.join();
  } catch (const std::system_error& e) {
    std::string message = "the drawing thread cannot be started: ";
    message += e.what();
    return Error{std::move(message)};
  }
  return outcome;
}

}  // namespace quarvel

#if defined(__SANITIZE_ADDRESS__)
// Fontconfig keeps its patterns behind offsets instead of pointers, so the
// leak checker takes the kept configuration (and the system one that Pango
// loads) for lost memory.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif
