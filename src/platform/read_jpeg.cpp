// JPEG through libjpeg-turbo. libjpeg fills the rest of a picture with grey
// when the data ends early and only warns; here that warning refuses the file.
// The header's size is checked against the pixel cap and against the file's
// bytes before anything is decoded. A progressive file walks the whole
// picture once per scan, so its scans are counted first and the work they
// ask for (scans x pixels) is bounded before the decoding starts.
#include <cstdio>  // jpeglib.h needs FILE
#include <jerror.h>
#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "base/input_limits.h"
#include "platform/image_decode.h"
#include "platform/picture_readers.h"

namespace quarvel::picture_readers {
namespace {

// Every 8 x 8 block of the most finely sampled component costs at least one
// bit of Huffman-coded data.
constexpr std::uint64_t BLOCKS_PER_BYTE = 8;

struct JpegJob {
  int scans = 0;  // counted in the file before decoding
  jpeg_decompress_struct cinfo{};
  jpeg_error_mgr errors{};
  jpeg_progress_mgr progress{};
  jmp_buf jump;
  std::string error;
  RgbaImage image;
  std::vector<std::uint8_t> cmyk_row;
};

JpegJob& job_of(j_common_ptr cinfo) { return *static_cast<JpegJob*>(cinfo->client_data); }

// Keeps the first reason. Called in a statement of its own before the jump,
// so that no temporary is left behind when longjmp skips the destructors.
void remember(j_common_ptr cinfo, const std::string& why) {
  JpegJob& job = job_of(cinfo);
  if (job.error.empty()) job.error = why;
}

[[noreturn]] void jump(j_common_ptr cinfo) { longjmp(job_of(cinfo).jump, 1); }

void on_error_exit(j_common_ptr cinfo) {
  char text[JMSG_LENGTH_MAX] = {};
  cinfo->err->format_message(cinfo, text);
  remember(cinfo, "the JPEG file is damaged (" + readable(text, "damaged data") + ")");
  jump(cinfo);
}

void on_message(j_common_ptr cinfo, int level) {
  // Level -1 is a warning about the data; these two mean it ran out and the
  // rest of the picture would be made up.
  if (level == -1 && (cinfo->err->msg_code == JWRN_JPEG_EOF || cinfo->err->msg_code == JWRN_HIT_MARKER)) {
    remember(cinfo, "the JPEG file is cut short");
    jump(cinfo);
  }
}

std::string grouped(std::uint64_t n) {
  std::string digits = std::to_string(n);
  for (std::size_t i = digits.size(); i > 3; i -= 3) digits.insert(i - 3, ",");
  return digits;
}

// The refusal of `scans` scans over the picture, when they are too many or
// ask for more work than a picture may take.
std::optional<std::string> scan_refusal(std::uint64_t scans, std::uint64_t width, std::uint64_t height) {
  if (scans > static_cast<std::uint64_t>(limits::JPEG_SCANS))
    return "the JPEG file is damaged (more than " + std::to_string(limits::JPEG_SCANS) + " scans)";
  if (scans * width * height > limits::JPEG_SCAN_PIXELS)
    return "the JPEG file has " + std::to_string(scans) + " scans of " + std::to_string(width) + " x " +
           std::to_string(height) + " pixels, more decoding than the " + grouped(limits::JPEG_SCAN_PIXELS) +
           " pixels over all scans a picture may take";
  return std::nullopt;
}

// The scans of the file: its start-of-scan markers, each followed by coded
// data that runs to the next marker (0xFF is written 0xFF 0x00 inside, and
// restart markers belong to the data).
int count_scans(std::span<const std::uint8_t> bytes) {
  int scans = 0;
  std::size_t i = 2;  // past the start of image
  while (i + 1 < bytes.size()) {
    if (bytes[i] != 0xFF) break;  // not at a marker: libjpeg will say what is wrong
    const std::uint8_t marker = bytes[i + 1];
    if (marker == 0xFF) {  // fill byte
      ++i;
      continue;
    }
    if (marker == 0xD9) break;  // end of image
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      i += 2;
      continue;
    }
    if (i + 3 >= bytes.size()) break;
    i += 2 + ((std::size_t{bytes[i + 2]} << 8) | bytes[i + 3]);
    if (marker != 0xDA) continue;
    if (++scans > limits::JPEG_SCANS) break;
    while (i + 1 < bytes.size()) {
      const void* next = std::memchr(bytes.data() + i, 0xFF, bytes.size() - i);
      if (next == nullptr) return scans;
      i = static_cast<std::size_t>(static_cast<const std::uint8_t*>(next) - bytes.data());
      const std::uint8_t after = i + 1 < bytes.size() ? bytes[i + 1] : 0;
      if (after != 0x00 && !(after >= 0xD0 && after <= 0xD7)) break;
      i += 2;
    }
  }
  return scans;
}

void on_progress(j_common_ptr cinfo) {
  if (!cinfo->is_decompressor) return;
  auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
  // The count made before decoding holds; this is the guard for a file the
  // count misread.
  bool refused = false;
  {  // the refusal's text is gone before the jump skips its destructor
    const auto refusal =
        scan_refusal(static_cast<std::uint64_t>(std::max(d->input_scan_number, 0)), d->image_width, d->image_height);
    if (refusal) remember(cinfo, *refusal);
    refused = refusal.has_value();
  }
  if (refused) jump(cinfo);
}

bool size_is_plausible(JpegJob& job, std::size_t file_size) {
  const std::uint64_t width = job.cinfo.image_width, height = job.cinfo.image_height;
  if (auto refusal = picture_size_refusal(width, height)) {
    job.error = *refusal;
    return false;
  }
  const std::uint64_t blocks = ((width + 7) / 8) * ((height + 7) / 8);
  if (blocks > BLOCKS_PER_BYTE * file_size) {
    job.error = too_small_for(width, height);
    return false;
  }
  if (auto refusal = scan_refusal(static_cast<std::uint64_t>(job.scans), width, height)) {
    job.error = *refusal;
    return false;
  }
  return true;
}

std::uint8_t scale(unsigned a, unsigned b) { return static_cast<std::uint8_t>((a * b + 127) / 255); }

// Between setjmp and the end no local with a destructor may live: a jump
// back would skip it. Checks made here return instead of jumping.
bool run_libjpeg(JpegJob& job, std::span<const std::uint8_t> bytes) {
  if (setjmp(job.jump)) return false;
  jpeg_create_decompress(&job.cinfo);  // keeps err and client_data
  job.cinfo.progress = &job.progress;
  jpeg_mem_src(&job.cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&job.cinfo, TRUE);
  if (!size_is_plausible(job, bytes.size())) return false;

  const bool cmyk = job.cinfo.jpeg_color_space == JCS_CMYK || job.cinfo.jpeg_color_space == JCS_YCCK;
  job.cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
  jpeg_start_decompress(&job.cinfo);
  const std::size_t w = job.cinfo.output_width, h = job.cinfo.output_height;
  job.image.width = static_cast<std::uint32_t>(w);
  job.image.height = static_cast<std::uint32_t>(h);
  job.image.pixels.resize(w * h * 4);
  if (cmyk) job.cmyk_row.resize(w * 4);
  while (job.cinfo.output_scanline < h) {
    std::uint8_t* row = job.image.pixels.data() + std::size_t{job.cinfo.output_scanline} * w * 4;
    JSAMPROW target = cmyk ? job.cmyk_row.data() : row;
    if (jpeg_read_scanlines(&job.cinfo, &target, 1) != 1) {
      job.error = "the JPEG file is cut short";
      return false;
    }
    if (cmyk) {
      // Adobe writes CMYK inverted: each byte is 255 minus the ink.
      const bool inverted = job.cinfo.saw_Adobe_marker;
      for (std::size_t x = 0; x < w; ++x) {
        unsigned c = job.cmyk_row[4 * x], m = job.cmyk_row[4 * x + 1], y = job.cmyk_row[4 * x + 2],
                 k = job.cmyk_row[4 * x + 3];
        if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
        row[4 * x] = scale(c, k);
        row[4 * x + 1] = scale(m, k);
        row[4 * x + 2] = scale(y, k);
        row[4 * x + 3] = 255;
      }
    }
  }
  return true;
}

}  // namespace

Result<RgbaImage> read_jpeg(std::span<const std::uint8_t> bytes) {
  auto job = std::make_unique<JpegJob>();
  job->cinfo.err = jpeg_std_error(&job->errors);
  job->errors.error_exit = on_error_exit;
  job->errors.emit_message = on_message;
  job->progress.progress_monitor = on_progress;
  job->cinfo.client_data = job.get();
  job->scans = count_scans(bytes);
  const bool ok = run_libjpeg(*job, bytes);
  jpeg_destroy_decompress(&job->cinfo);
  if (!ok) return Error{readable(job->error, "the JPEG file is damaged")};
  return std::move(job->image);
}

}  // namespace quarvel::picture_readers
