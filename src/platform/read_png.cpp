// PNG through libpng. Before libpng sees the file, its chunk list is walked:
// every chunk must lie inside the file (else it was cut short), and the size
// in the header must be one that the compressed image data can hold.
#include <png.h>

#include <csetjmp>
#include <cstring>
#include <algorithm>
#include <memory>
#include <optional>

#include "platform/image_decode.h"
#include "platform/picture_readers.h"

namespace quarvel::picture_readers {
namespace {

// Deflate turns at most 1032 bytes out of one byte of compressed data.
constexpr std::uint64_t DEFLATE_MAX_RATIO = 1032;

std::uint32_t be32(std::span<const std::uint8_t> b, std::size_t at) {
  return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) | b[at + 3];
}

struct ChunkSurvey {
  std::uint32_t width = 0, height = 0;
  int bit_depth = 0, colour_type = 0;
  std::uint64_t image_data_bytes = 0;  // sum of the IDAT chunk lengths
};

Result<ChunkSurvey> survey_chunks(std::span<const std::uint8_t> bytes) {
  ChunkSurvey survey;
  std::size_t at = 8;
  bool first = true, ended = false;
  while (!ended) {
    if (bytes.size() - at < 12) return Error{std::string("the PNG file is cut short")};
    const std::uint32_t length = be32(bytes, at);
    if (length > 0x7fffffffu) return Error{std::string("the PNG file is damaged (a chunk length is out of range)")};
    if (bytes.size() - at - 12 < length) return Error{std::string("the PNG file is cut short")};
    const std::uint8_t* type = bytes.data() + at + 4;
    if (first) {
      if (std::memcmp(type, "IHDR", 4) != 0 || length < 13)
        return Error{std::string("the PNG file is damaged (it does not start with its header)")};
      survey.width = be32(bytes, at + 8);
      survey.height = be32(bytes, at + 12);
      survey.bit_depth = bytes[at + 16];
      survey.colour_type = bytes[at + 17];
      first = false;
    }
    if (std::memcmp(type, "IDAT", 4) == 0) survey.image_data_bytes += length;
    if (std::memcmp(type, "IEND", 4) == 0) ended = true;
    at += 12 + std::size_t{length};
  }
  return survey;
}

int channels_of(int colour_type) {
  switch (colour_type) {
    case 0: return 1;  // grey
    case 2: return 3;  // RGB
    case 3: return 1;  // palette
    case 4: return 2;  // grey + alpha
    case 6: return 4;  // RGBA
    default: return 4;
  }
}

struct PngSource {
  std::span<const std::uint8_t> bytes;
  std::size_t at = 0;
  std::string error;
  jmp_buf jump;
};

void on_error(png_structp png, png_const_charp message) {
  auto* source = static_cast<PngSource*>(png_get_error_ptr(png));
  if (source->error.empty()) source->error = message ? message : "";
  longjmp(source->jump, 1);
}

void on_warning(png_structp, png_const_charp) {}

void on_read(png_structp png, png_bytep out, png_size_t count) {
  auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
  if (count > source->bytes.size() - source->at) {
    source->error = "the PNG file is cut short";
    longjmp(source->jump, 1);
  }
  std::memcpy(out, source->bytes.data() + source->at, count);
  source->at += count;
}

// Everything that must survive a longjmp lives behind this reference: the
// function that calls setjmp changes no local of its own afterwards.
struct PngJob {
  PngSource source;
  png_structp png = nullptr;
  png_infop info = nullptr;
  RgbaImage image;
  std::vector<png_bytep> rows;
};

bool run_libpng(PngJob& job) {
  if (setjmp(job.source.jump)) return false;
  png_set_read_fn(job.png, &job.source, on_read);
  png_set_user_limits(job.png, 0x7fffffff, 0x7fffffff);
  png_read_info(job.png, job.info);
  // Every kind of PNG becomes 8-bit RGBA: palettes and small grey depths
  // expanded, transparency to alpha, 16 bits to 8, grey to RGB, opaque alpha added.
  png_set_expand(job.png);
  png_set_strip_16(job.png);
  png_set_gray_to_rgb(job.png);
  png_set_add_alpha(job.png, 0xff, PNG_FILLER_AFTER);
  png_set_interlace_handling(job.png);
  png_read_update_info(job.png, job.info);
  const png_uint_32 width = png_get_image_width(job.png, job.info);
  const png_uint_32 height = png_get_image_height(job.png, job.info);
  if (png_get_rowbytes(job.png, job.info) != std::size_t{width} * 4) png_error(job.png, "unexpected row layout");
  job.image.width = width;
  job.image.height = height;
  job.image.pixels.resize(std::size_t{width} * height * 4);
  job.rows.resize(height);
  for (png_uint_32 y = 0; y < height; ++y) job.rows[y] = job.image.pixels.data() + std::size_t{y} * width * 4;
  png_read_image(job.png, job.rows.data());
  return true;
}

}  // namespace

Result<RgbaImage> read_png(std::span<const std::uint8_t> bytes) {
  auto survey = survey_chunks(bytes);
  if (!survey) return Error{survey.error()};
  if (auto refusal = picture_size_refusal(survey->width, survey->height)) return Error{*refusal};
  const std::uint64_t bits = std::uint64_t(std::max(survey->bit_depth, 1)) * channels_of(survey->colour_type);
  const std::uint64_t raw = std::uint64_t{survey->height} * (1 + (std::uint64_t{survey->width} * bits + 7) / 8);
  if (raw > survey->image_data_bytes * DEFLATE_MAX_RATIO + 4096)
    return Error{too_small_for(survey->width, survey->height)};

  auto job = std::make_unique<PngJob>();
  job->source.bytes = bytes;
  job->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &job->source, on_error, on_warning);
  if (!job->png) return Error{std::string("the PNG reader cannot start")};
  job->info = png_create_info_struct(job->png);
  if (!job->info) {
    png_destroy_read_struct(&job->png, nullptr, nullptr);
    return Error{std::string("the PNG reader cannot start")};
  }
  const bool ok = run_libpng(*job);
  png_destroy_read_struct(&job->png, &job->info, nullptr);
  if (!ok) {
    std::string why = readable(job->source.error, "damaged data");
    if (why.rfind("the PNG file", 0) == 0) return Error{why};
    return Error{"the PNG file is damaged (" + why + ")"};
  }
  return std::move(job->image);
}

}  // namespace quarvel::picture_readers
