#pragma once
// Reading a whole file safely: only regular files are read (a FIFO or device
// named by a user or a session folder must not block the program), and only
// up to a size far above any real input, so a huge file cannot exhaust memory.
#include <cstddef>
#include <optional>
#include <string>

#include "base/result.h"

namespace quarvel {

inline constexpr std::size_t MAX_INPUT_FILE_BYTES = std::size_t{256} * 1024 * 1024;

// The bytes of the file, or the operating system's description of why it
// could not be read ("No such file or directory", "Is a directory", ...).
Result<std::string> read_regular_file(const std::string& path, std::size_t max_bytes = MAX_INPUT_FILE_BYTES);

// Whether the path names a regular file this process may read, without
// reading it.
bool readable_regular_file(const std::string& path);

// Why read_regular_file would refuse the file, in its words, found by opening
// the file without reading it; none when it opens (its reading may still
// fail). Lets a large file be read elsewhere while the refusal is said at once.
std::optional<std::string> unreadable_file_reason(const std::string& path,
                                                  std::size_t max_bytes = MAX_INPUT_FILE_BYTES);

}  // namespace quarvel
