#pragma once
// The recent-files list: project files made current, newest first, kept in
// recent.txt in the per-user configuration folder. Reading and writing it
// never reports a failure: a list that cannot be kept is only a convenience lost.
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quarvel {

inline constexpr std::size_t RECENT_LIMIT = 8;

// Looks up an environment variable; nothing when it is unset.
using EnvLookup = std::function<std::optional<std::string>(const std::string& name)>;

// recent.txt in the folder "Quarvel" of the configuration folder:
// XDG_CONFIG_HOME, else HOME/.config (an empty variable counts as unset, so
// the list never lands in whatever folder the program was started from).
// Nothing when neither variable is set.
std::optional<std::string> recent_file_path(const EnvLookup& env);

// The entries of the file, in order: lines ended by a line feed or a carriage
// return and line feed, empty lines skipped, blanks kept. A missing or
// unreadable file, or one that is not UTF-8, gives no entries.
std::vector<std::string> read_recent_list(const std::string& path);

// Writes the entries joined by line feeds (none after the last), creating
// the folder first; failures are ignored.
void write_recent_list(const std::string& path, const std::vector<std::string>& entries);

// The list after `path` became current: other copies of it removed, it put
// first, entries beyond the eighth dropped.
void push_recent(std::vector<std::string>& entries, const std::string& path);

}  // namespace quarvel
