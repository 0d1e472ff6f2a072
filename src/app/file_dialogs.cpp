#include "app/file_dialogs.h"

#include "platform/file_write.h"

namespace quarvel {

SaveResult save_bytes_dialog(Platform& platform, const std::string& proposed_name,
                             std::span<const std::uint8_t> bytes) {
  const auto dot = proposed_name.rfind('.');
  const std::string extension = dot == std::string::npos ? proposed_name : proposed_name.substr(dot + 1);
  std::string filter_name = extension;
  for (char& c : filter_name)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  auto path = platform.save_file("", FileFilter{filter_name, {extension}}, proposed_name, "");
  if (!path) return SaveResult{};
  auto written = write_file_whole(*path, bytes);
  if (!written) return SaveResult{SaveOutcome::Failed, *path, written.error()};
  return SaveResult{SaveOutcome::Written, *path, ""};
}

}  // namespace quarvel
