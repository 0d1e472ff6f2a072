#include "platform/file_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

namespace quarvel {

namespace {

// What a symbolic link holds: the path it names.
Result<std::string> link_text(const std::string& path) {
  std::vector<char> buffer(256);
  for (;;) {
    const ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
    if (n < 0) return Error{std::strerror(errno)};
    if (static_cast<std::size_t>(n) < buffer.size()) return std::string(buffer.data(), static_cast<std::size_t>(n));
    buffer.resize(buffer.size() * 2);
  }
}

// How many links one path may pass through before it counts as a loop: the
// limit the system itself applies when it opens a path.
constexpr int MAX_LINKS_FOLLOWED = 40;

// The file a write to `path` must replace: `path` itself unless it is a
// symbolic link, else the end of its chain of links, which need not exist
// yet (a dangling link is written as the file it names).
Result<std::string> resolve_write_target(const std::string& path) {
  namespace fs = std::filesystem;
  std::string current = path;
  for (int followed = 0;; ++followed) {
    struct stat info {};
    // Nothing there yet (or no way to look): the write itself will say why.
    if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return current;
    if (followed == MAX_LINKS_FOLLOWED) return Error{std::strerror(ELOOP)};
    auto text = link_text(current);
    if (!text) return Error{text.error()};
    const fs::path named(*text);
    // A relative link names its target from the folder that holds the link.
    current = named.is_absolute() ? named.string() : (fs::path(current).parent_path() / named).string();
  }
}

}  // namespace

Result<bool> write_file_whole(const std::string& path, std::span<const std::uint8_t> bytes) {
  namespace fs = std::filesystem;
  // Renaming onto a link would replace the link by a file and leave the file
  // it names (often in a shared or synced folder) with the old content.
  auto resolved = resolve_write_target(path);
  if (!resolved) return Error{resolved.error()};
  const std::string& real = *resolved;
  const fs::path target(real);
  fs::path dir = target.parent_path();
  if (dir.empty()) dir = ".";
  std::string temp = (dir / ("." + target.filename().string() + ".XXXXXX")).string();
  int fd = ::mkstemp(temp.data());
  if (fd < 0) return Error{std::strerror(errno)};
  auto fail = [&](int err) -> Result<bool> {
    ::close(fd);
    ::unlink(temp.c_str());
    return Error{std::strerror(err)};
  };
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    done += static_cast<std::size_t>(n);
  }
  // Keep the permissions an existing file had; a new file gets the usual ones.
  struct stat old {};
  mode_t mode = 0666 & ~[] { mode_t m = ::umask(0); ::umask(m); return m; }();
  if (::stat(real.c_str(), &old) == 0) mode = old.st_mode & 07777;
  ::fchmod(fd, mode);
  if (::fsync(fd) != 0) return fail(errno);
  if (::close(fd) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    return Error{std::strerror(err)};
  }
  if (::rename(temp.c_str(), real.c_str()) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    return Error{std::strerror(err)};
  }
  return true;
}

}  // namespace quarvel
