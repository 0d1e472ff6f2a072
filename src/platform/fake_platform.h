#pragma once
// A platform for tests: dialogs answer from scripted queues, the clipboard is
// a string, processes and browsers are only recorded.
#include <deque>
#include <functional>
#include <map>

#include "platform/platform.h"

namespace quarvel {

class FakePlatform : public Platform {
 public:
  // Answers of the next dialogs, first in first out; an empty queue cancels.
  std::deque<std::optional<std::string>> open_answers;
  std::deque<std::vector<std::string>> open_many_answers;
  std::deque<std::optional<std::string>> save_answers;
  std::deque<std::optional<std::string>> folder_answers;

  // What was asked, in order: "open:<title>", "save:<title>:<proposed>", ...
  std::vector<std::string> dialog_log;
  // The filters and the starting folder of the last dialog.
  std::vector<FileFilter> last_filters;
  std::string last_start_folder;

  std::string clipboard;
  std::vector<std::vector<std::string>> processes_run;
  std::function<Result<ProcessOutput>(const std::vector<std::string>&)> process_answer;
  std::vector<std::string> urls_opened;

  std::optional<std::string> open_file(const std::string& title, const std::vector<FileFilter>& filters) override;
  std::vector<std::string> open_files(const std::string& title, const std::vector<FileFilter>& filters) override;
  std::optional<std::string> save_file(const std::string& title, const FileFilter& filter,
                                       const std::string& proposed_name, const std::string& start_folder) override;
  std::optional<std::string> pick_folder(const std::string& title) override;
  std::string clipboard_text() override { return clipboard; }
  void set_clipboard_text(const std::string& text) override { clipboard = text; }
  Result<ProcessOutput> run_captured(const std::vector<std::string>& argv) override;
  bool open_url(const std::string& url) override;
  // Decodes for real: pictures in tests are small files made by the tests.
  Result<RgbaImage> decode_image(std::span<const std::uint8_t> bytes) override;
  // Renders for real as well; each call is recorded with its scale.
  std::vector<float> svg_scales_rendered;
  Result<std::vector<std::uint8_t>> render_svg_png(std::string_view svg, float scale) override;
  // The environment the program sees: empty unless a test fills it.
  std::map<std::string, std::string> environment;
  std::optional<std::string> environment_variable(const std::string& name) override;
};

}  // namespace quarvel
