/*
 * Links the native file dialogs with the program's data: chosen files become messages on the file
 * channel, and bytes built in memory are written to a chosen place. Tables and projects are sent
 * as a path with empty bytes after a check that they can be opened, while series files are read
 * whole here.
 */
#include "app/project/file_dialogs.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "platform/file_read.h"
#include "platform/file_write.h"

namespace quarvel {

namespace {

// Full Unicode upper-casing, independent of the user's locale: "ß" becomes "SS".
std::string unicode_uppercase(const std::string& text) {
  std::string upper;
  // Under Turkish rules "i" would become "İ"; the root locale gives "I" on every system.
  icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())))
      .toUpper(icu::Locale::getRoot())
      .toUTF8String(upper);
  return upper;
}

}  // namespace

void pick_files(Platform& platform, FileChannel& channel, FileKind kind) {
  const FileFilter all{"All files", {"*"}};
  std::vector<std::string> paths;
  switch (kind) {
    case FileKind::Project:
      // A cancelled dialog leaves the list empty, so the loop below sends nothing.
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
    if (kind == FileKind::Table) {
      // A table is read by the file reading worker, however large.
      if (readable_regular_file(path)) channel.send(FilePick{path, kind, {}});
      continue;
    }
    if (kind == FileKind::Project) {
      // So is a project; one that cannot be opened is passed over, as before.
      if (!unreadable_file_reason(path)) channel.send(FilePick{path, kind, {}});
      continue;
    }
    auto bytes = read_regular_file(path);
    // One unreadable file is passed over; the remaining ones are still sent.
    if (!bytes) continue;
    channel.send(FilePick{path, kind, std::vector<std::uint8_t>(bytes->begin(), bytes->end())});
  }
}

SaveResult save_bytes_dialog(Platform& platform, const std::string& proposed_name,
                             std::span<const std::uint8_t> bytes) {
  // The last dot counts, so "a.tar.gz" gives "gz".
  const auto dot = proposed_name.rfind('.');
  const std::string extension = dot == std::string::npos ? proposed_name : proposed_name.substr(dot + 1);
  auto path = platform.save_file("", FileFilter{unicode_uppercase(extension), {extension}}, proposed_name, "");
  // The default result already says Cancelled, with an empty path and error.
  if (!path) return SaveResult{};
  auto written = write_file_whole(*path, bytes);
  // The path is returned on failure too, so the caller can name the file.
  if (!written) return SaveResult{SaveOutcome::Failed, *path, written.error()};
  return SaveResult{SaveOutcome::Written, *path, ""};
}

}  // namespace quarvel
