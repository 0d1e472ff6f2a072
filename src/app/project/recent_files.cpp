/*
 * Finds, reads, writes and reorders a list of project paths kept as plain text, one path to a
 * line. The functions share no state: the caller owns the vector, has push_recent put a path at
 * its front, and hands it to write_recent_list.
 */
#include "app/project/recent_files.h"

#include <algorithm>
#include <filesystem>
#include <span>

#include "core/text.h"
#include "platform/file_read.h"
#include "platform/file_write.h"

namespace quarvel {

std::optional<std::string> recent_file_path(const EnvLookup& env) {
  auto set = [&](const char* name) -> std::optional<std::string> {
    auto value = env(name);
    if (!value || value->empty()) return std::nullopt;
    return value;
  };
  std::filesystem::path folder;
  if (auto xdg = set("XDG_CONFIG_HOME")) {
    folder = *xdg;
  } else if (auto home = set("HOME")) {
    folder = std::filesystem::path(*home) / ".config";
  } else {
    return std::nullopt;
  }
  return (folder / "Quarvel" / "recent.txt").string();
}

std::vector<std::string> read_recent_list(const std::string& path) {
  auto text = read_regular_file(path);
  // The text is checked as a whole before it is split, so one bad byte drops the entire list.
  if (!text || !is_valid_utf8(*text)) return {};
  std::vector<std::string> entries;
  std::string_view rest = *text;
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    // On the last line `end` is npos, and npos + 1 would wrap to 0 and read that line again
    // forever.
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    if (end != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty()) entries.emplace_back(line);
  }
  return entries;
}

void write_recent_list(const std::string& path, const std::vector<std::string>& entries) {
  std::error_code ec;
  const auto folder = std::filesystem::path(path).parent_path();
  if (!folder.empty()) std::filesystem::create_directories(folder, ec);
  std::string text;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i > 0) text += '\n';
    text += entries[i];
  }
  const auto* data = reinterpret_cast<const std::uint8_t*>(text.data());
  (void)write_file_whole(path, std::span<const std::uint8_t>(data, text.size()));
}

void push_recent(std::vector<std::string>& entries, const std::string& path) {
  // Removing before inserting keeps each path once; `path` must not refer to an element of
  // `entries`, which erase moves.
  std::erase(entries, path);
  entries.insert(entries.begin(), path);
  if (entries.size() > RECENT_LIMIT) entries.resize(RECENT_LIMIT);
}

}  // namespace quarvel
