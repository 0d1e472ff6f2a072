// TIFF through libtiff, reading from memory. Before the picture is allocated,
// every strip or tile must lie inside the file and the compressed bytes must
// be able to hold the pixels the header claims; libtiff then decodes straight
// into the picture, stopping at the first damaged strip.
#include <tiffio.h>

#include <algorithm>
#include <bit>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/image_decode.h"
#include "platform/picture_readers.h"
#include "platform/svg_raster.h"

namespace quarvel::picture_readers {
namespace {

// No compression scheme libtiff reads turns one byte into more than this
// (deflate: 1032, LZW: about 2730, PackBits: 64).
constexpr std::uint64_t COMPRESSED_MAX_RATIO = 4096;

struct MemoryFile {
  std::span<const std::uint8_t> bytes;
  toff_t pos = 0;
  std::string error;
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

// Per-file handlers: the first error is kept for the message; warnings about
// unknown tags and the like are not the user's business.
int on_error(TIFF*, void* user, const char* module, const char* fmt, va_list ap) {
  auto* file = static_cast<MemoryFile*>(user);
  if (file->error.empty()) {
    char text[512];
    std::vsnprintf(text, sizeof text, fmt, ap);
    // Some messages name their module themselves.
    const std::string message = text;
    const bool named = module && *module && message.rfind(std::string(module) + ":", 0) != 0;
    file->error = named ? std::string(module) + ": " + message : message;
  }
  return 1;
}
int on_warning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffCloser {
  void operator()(TIFF* tif) const { TIFFClose(tif); }
};
struct OptionsFreer {
  void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

Error damaged(const MemoryFile& file, const char* what) {
  if (file.error.empty()) return Error{std::string(what)};
  return Error{std::string(what) + " (" + readable(file.error, "damaged data") + ")"};
}

// Where the strips or tiles lie and how many bytes they hold in all; an error
// when one reaches past the end of the file.
Result<std::uint64_t> stored_bytes(TIFF* tif, std::uint64_t file_size) {
  const std::uint32_t count = TIFFIsTiled(tif) ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
  if (count == 0) return Error{std::string("the TIFF file has no picture data")};
  std::uint64_t total = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    int err = 0;
    const std::uint64_t offset = TIFFGetStrileOffsetWithErr(tif, i, &err);
    const std::uint64_t length = err ? 0 : TIFFGetStrileByteCountWithErr(tif, i, &err);
    if (err) return Error{std::string("the TIFF file is damaged (its strip table cannot be read)")};
    if (offset > file_size || length > file_size - offset) return Error{std::string("the TIFF file is cut short")};
    total += length;
  }
  return total;
}

}  // namespace

Result<RgbaImage> read_tiff(std::span<const std::uint8_t> bytes) {
  static_assert(std::endian::native == std::endian::little, "TIFF pixels are decoded as little-endian words");
  MemoryFile file{bytes, 0, {}};
  std::unique_ptr<TIFFOpenOptions, OptionsFreer> options(TIFFOpenOptionsAlloc());
  if (!options) return Error{std::string("the TIFF reader cannot start")};
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), on_error, &file);
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), on_warning, &file);
  // No single allocation beyond the largest picture's pixels.
  TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), static_cast<tmsize_t>(MAX_PICTURE_PIXELS * 4));
  std::unique_ptr<TIFF, TiffCloser> tif(TIFFClientOpenExt("picture", "rm", &file, mem_read, mem_write, mem_seek,
                                                          mem_close, mem_size, mem_map, mem_unmap, options.get()));
  if (!tif) return damaged(file, "the TIFF file is damaged");

  std::uint32_t width = 0, height = 0;
  TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &height);
  if (auto refusal = picture_size_refusal(width, height)) return Error{*refusal};

  auto stored = stored_bytes(tif.get(), bytes.size());
  if (!stored) return Error{stored.error()};
  std::uint16_t compression = COMPRESSION_NONE, planar = PLANARCONFIG_CONTIG, samples = 1;
  TIFFGetFieldDefaulted(tif.get(), TIFFTAG_COMPRESSION, &compression);
  TIFFGetFieldDefaulted(tif.get(), TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetFieldDefaulted(tif.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
  std::uint64_t decoded = TIFFScanlineSize64(tif.get()) * height;
  if (planar == PLANARCONFIG_SEPARATE) decoded *= samples;
  if (compression == COMPRESSION_NONE ? *stored < decoded : decoded / COMPRESSED_MAX_RATIO > *stored)
    return Error{too_small_for(width, height)};

  char why[1024] = {};
  TIFFRGBAImage reader{};
  if (!TIFFRGBAImageOK(tif.get(), why) || !TIFFRGBAImageBegin(&reader, tif.get(), 1, why)) {
    std::string reason = readable(why, "");
    if (reason.rfind("Sorry, can not handle ", 0) == 0) reason = reason.substr(22);
    return Error{"this kind of TIFF picture cannot be shown (" + readable(reason, "unsupported layout") + ")"};
  }
  RgbaImage image;
  image.width = width;
  image.height = height;
  image.pixels.resize(std::size_t{width} * height * 4);
  // ABGR words on a little-endian machine are the bytes R, G, B, A.
  reader.req_orientation = ORIENTATION_TOPLEFT;
  const int ok = TIFFRGBAImageGet(&reader, reinterpret_cast<std::uint32_t*>(image.pixels.data()), width, height);
  TIFFRGBAImageEnd(&reader);
  if (!ok) return damaged(file, "the TIFF file is damaged or cut short");
  return image;
}

}  // namespace quarvel::picture_readers
