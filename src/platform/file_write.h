#pragma once
// Writing a whole file so that it is either replaced completely or left as it
// was: the bytes go to a temporary file beside it, which then takes its name.
// A path that is a symbolic link (or a chain of them) is written through: the
// file the link names gets the new bytes and the link stays a link.
//
// A file the user may not write is refused, although the rename would replace
// it. A file the user may write in a folder that refuses the temporary file
// (or the rename) is written in place instead: truncated and rewritten, which
// is not atomic.
#include <cstdint>
#include <span>
#include <string>

#include "base/result.h"

namespace quarvel {

// Ok, or the operating system's description of why the file could not be written.
Result<bool> write_file_whole(const std::string& path, std::span<const std::uint8_t> bytes);

}  // namespace quarvel
