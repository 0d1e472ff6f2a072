/*
 * Records what the program asks of its platform and replies from answers set beforehand. A file or
 * folder dialog call is logged first and then takes the front of its own queue, so answers must be
 * queued before the call. Picture decoding and SVG rendering run the real code.
 */
#include "platform/fake_platform.h"

#include "platform/image_decode.h"
#include "platform/svg_raster.h"

namespace quarvel {
namespace {

template <typename T>
T take_front(std::deque<T>& queue) {
  // T{} is nullopt for the single-path queues and an empty list for open_many_answers.
  if (queue.empty()) return T{};
  T value = std::move(queue.front());
  queue.pop_front();
  return value;
}

}  // namespace

std::optional<std::string> FakePlatform::open_file(const std::string& title, const std::vector<FileFilter>& filters) {
  dialog_log.push_back("open:" + title);
  last_filters = filters;
  last_start_folder.clear();
  return take_front(open_answers);
}

std::vector<std::string> FakePlatform::open_files(const std::string& title, const std::vector<FileFilter>& filters) {
  dialog_log.push_back("open-many:" + title);
  last_filters = filters;
  last_start_folder.clear();
  return take_front(open_many_answers);
}

std::optional<std::string> FakePlatform::save_file(const std::string& title, const FileFilter& filter,
                                                   const std::string& proposed_name, const std::string& start_folder) {
  dialog_log.push_back("save:" + title + ":" + proposed_name);
  last_filters = {filter};
  last_start_folder = start_folder;
  return take_front(save_answers);
}

// Leaves last_filters and last_start_folder as the previous dialog set them.
std::optional<std::string> FakePlatform::pick_folder(const std::string& title) {
  dialog_log.push_back("folder:" + title);
  return take_front(folder_answers);
}

Result<ProcessOutput> FakePlatform::run_captured(const std::vector<std::string>& argv) {
  // Recorded before answering, so runs that end in an error are listed too.
  processes_run.push_back(argv);
  // An unset std::function tests false; calling it would throw.
  if (process_answer) return process_answer(argv);
  return Error{"no process can be started in this test"};
}

bool FakePlatform::open_url(const std::string& url) {
  urls_opened.push_back(url);
  return true;
}

Result<RgbaImage> FakePlatform::decode_image(std::span<const std::uint8_t> bytes) {
  return decode_image_bytes(bytes);
}

Result<std::vector<std::uint8_t>> FakePlatform::render_svg_png(std::string_view svg, float scale) {
  svg_scales_rendered.push_back(scale);
  return quarvel::render_svg_png(svg, scale);
}

// Looks only in the map; a variable set to empty text is still found.
std::optional<std::string> FakePlatform::environment_variable(const std::string& name) {
  auto found = environment.find(name);
  if (found == environment.end()) return std::nullopt;
  return found->second;
}

}  // namespace quarvel
