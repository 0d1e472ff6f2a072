#include "platform/image_decode.h"

#include <stb_image.h>
#include <stb_image_write.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

namespace quarvel {
namespace {

bool looks_like_tiff(std::span<const std::uint8_t> b) {
  return b.size() >= 4 && ((b[0] == 'I' && b[1] == 'I' && b[2] == 42 && b[3] == 0) ||
                           (b[0] == 'M' && b[1] == 'M' && b[2] == 0 && b[3] == 42));
}

// libtiff reads through these callbacks from a byte span held in memory.
struct MemoryFile {
  std::span<const std::uint8_t> bytes;
  toff_t pos = 0;
};

tmsize_t mem_read(thandle_t h, void* buf, tmsize_t size) {
  auto* f = static_cast<MemoryFile*>(h);
  if (size <= 0 || f->pos >= f->bytes.size()) return 0;
  auto n = static_cast<tmsize_t>(std::min<toff_t>(static_cast<toff_t>(size), f->bytes.size() - f->pos));
  std::memcpy(buf, f->bytes.data() + f->pos, static_cast<std::size_t>(n));
  f->pos += static_cast<toff_t>(n);
  return n;
}
tmsize_t mem_write(thandle_t, void*, tmsize_t) { return 0; }
toff_t mem_seek(thandle_t h, toff_t off, int whence) {
  auto* f = static_cast<MemoryFile*>(h);
  toff_t base = whence == SEEK_CUR ? f->pos : whence == SEEK_END ? f->bytes.size() : 0;
  f->pos = base + off;
  return f->pos;
}
int mem_close(thandle_t) { return 0; }
toff_t mem_size(thandle_t h) { return static_cast<MemoryFile*>(h)->bytes.size(); }
int mem_map(thandle_t, void**, toff_t*) { return 0; }
void mem_unmap(thandle_t, void*, toff_t) {}

thread_local std::string tiff_error;

void tiff_error_handler(const char* module, const char* fmt, va_list ap) {
  char text[512];
  std::vsnprintf(text, sizeof text, fmt, ap);
  if (tiff_error.empty()) tiff_error = module ? std::string(module) + ": " + text : std::string(text);
}
void tiff_warning_handler(const char*, const char*, va_list) {}

Result<RgbaImage> decode_tiff(std::span<const std::uint8_t> bytes) {
  tiff_error.clear();
  TIFFErrorHandler old_error = TIFFSetErrorHandler(tiff_error_handler);
  TIFFErrorHandler old_warning = TIFFSetWarningHandler(tiff_warning_handler);
  MemoryFile file{bytes, 0};
  RgbaImage image;
  std::string failure;
  TIFF* tif = TIFFClientOpen("picture", "rm", &file, mem_read, mem_write, mem_seek, mem_close, mem_size,
                             mem_map, mem_unmap);
  if (!tif) {
    failure = "not a readable TIFF picture";
  } else {
    std::uint32_t w = 0, h = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    if (w == 0 || h == 0) {
      failure = "the TIFF picture has no size";
    } else if (std::uint64_t{w} * h > 400'000'000ull) {
      failure = "the TIFF picture is too large";
    } else {
      std::vector<std::uint32_t> raster(std::size_t{w} * h);
      if (TIFFReadRGBAImageOriented(tif, w, h, raster.data(), ORIENTATION_TOPLEFT, 0)) {
        image.width = w;
        image.height = h;
        image.pixels.resize(raster.size() * 4);
        for (std::size_t i = 0; i < raster.size(); ++i) {
          image.pixels[4 * i + 0] = static_cast<std::uint8_t>(TIFFGetR(raster[i]));
          image.pixels[4 * i + 1] = static_cast<std::uint8_t>(TIFFGetG(raster[i]));
          image.pixels[4 * i + 2] = static_cast<std::uint8_t>(TIFFGetB(raster[i]));
          image.pixels[4 * i + 3] = static_cast<std::uint8_t>(TIFFGetA(raster[i]));
        }
      } else {
        failure = "the TIFF picture cannot be decoded";
      }
    }
    TIFFClose(tif);
  }
  TIFFSetErrorHandler(old_error);
  TIFFSetWarningHandler(old_warning);
  if (!failure.empty()) {
    if (!tiff_error.empty()) failure += " (" + tiff_error + ")";
    return Error{failure};
  }
  return image;
}

}  // namespace

Result<RgbaImage> decode_image_bytes(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return Error{"the file is empty"};
  if (looks_like_tiff(bytes)) return decode_tiff(bytes);
  if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
    return Error{"the file is too large"};
  int w = 0, h = 0, channels = 0;
  stbi_uc* data = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &channels, 4);
  if (!data) {
    const char* reason = stbi_failure_reason();
    return Error{reason ? std::string("unsupported or damaged picture (") + reason + ")"
                        : std::string("unsupported or damaged picture")};
  }
  RgbaImage image;
  image.width = static_cast<std::uint32_t>(w);
  image.height = static_cast<std::uint32_t>(h);
  image.pixels.assign(data, data + std::size_t(w) * std::size_t(h) * 4);
  stbi_image_free(data);
  return image;
}

Result<std::vector<std::uint8_t>> encode_png_rgba(const RgbaImage& image) {
  if (image.width == 0 || image.height == 0 || std::uint64_t{image.width} * 4 > 0x7fffffffu || image.height > 0x7fffffffu ||
      image.pixels.size() != std::size_t{image.width} * image.height * 4)
    return Error{"the picture has no valid size"};
  std::vector<std::uint8_t> out;
  auto sink = [](void* ctx, void* data, int size) {
    auto* v = static_cast<std::vector<std::uint8_t>*>(ctx);
    auto* p = static_cast<std::uint8_t*>(data);
    v->insert(v->end(), p, p + size);
  };
  int ok = stbi_write_png_to_func(sink, &out, static_cast<int>(image.width), static_cast<int>(image.height), 4,
                                  image.pixels.data(), static_cast<int>(image.width * 4));
  if (!ok) return Error{"the PNG encoder failed"};
  return out;
}

}  // namespace quarvel
