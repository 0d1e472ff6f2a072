/*
 * Connects the native file dialogs with bytes in memory, in both directions. pick_files asks for
 * files of one kind, reads each and sends path, kind and bytes down the channel; save_bytes_dialog
 * asks for a place, writes the bytes and reports the outcome.
 */
#include "app/file_dialogs.h"

#include "platform/file_read.h"
#include "platform/file_write.h"

namespace quarvel {

void pick_files(Platform& platform, FileChannel& channel, FileKind kind) {
  const FileFilter all{"All files", {"*"}};
  std::vector<std::string> paths;
  switch (kind) {
    case FileKind::Project:
      if (auto path = platform.open_file("", {FileFilter{"Quarvel project", {"quarvel", "json"}}, all}))
        paths.push_back(*path);
      break;
    case FileKind::Table:
      paths = platform.open_files(
          "", {FileFilter{"Tables", {"csv", "txt", "tsv", "xlsx", "xlsm", "xlsb", "xls", "ods"}}, all});
      break;
    case FileKind::Series:
      paths = platform.open_files("", {FileFilter{"Quarvel project or series", {"quarvel", "json", "quarvel-series"}}, all});
      break;
  }
  for (const std::string& path : paths) {
    auto bytes = read_regular_file(path);
    // A file that cannot be read is left out, and the others chosen with it are still sent.
    if (!bytes) continue;
    channel.send(FilePick{path, kind, std::vector<std::uint8_t>(bytes->begin(), bytes->end())});
  }
}

SaveResult save_bytes_dialog(Platform& platform, const std::string& proposed_name,
                             std::span<const std::uint8_t> bytes) {
  const auto dot = proposed_name.rfind('.');
  // Only the part after the last dot counts: "a.tar.gz" gives the extension "gz" and the filter
  // name "GZ".
  const std::string extension = dot == std::string::npos ? proposed_name : proposed_name.substr(dot + 1);
  std::string filter_name = extension;
  for (char& c : filter_name)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  auto path = platform.save_file("", FileFilter{filter_name, {extension}}, proposed_name, "");
  // The default SaveResult stands for Cancelled, with no path.
  if (!path) return SaveResult{};
  auto written = write_file_whole(*path, bytes);
  if (!written) return SaveResult{SaveOutcome::Failed, *path, written.error()};
  return SaveResult{SaveOutcome::Written, *path, ""};
}

}  // namespace quarvel
