#include "platform/file_write.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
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

// A name for the temporary file beside the target that nothing else uses:
// ".<name>." and six letters, made until one is free.
constexpr char TEMP_LETTERS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr int TEMP_NAME_TRIES = 100;

// Creates the temporary file with `mode`, from which the system takes away
// what the user's umask forbids (and applies the folder's default access
// list): the umask is never read or changed, so a save on another thread
// cannot see it altered.
int create_temp_beside(const std::filesystem::path& target, mode_t mode, std::string& temp) {
  std::filesystem::path dir = target.parent_path();
  if (dir.empty()) dir = ".";
  const std::string stem = (dir / ("." + target.filename().string() + ".")).string();
  for (int attempt = 0; attempt < TEMP_NAME_TRIES; ++attempt) {
    unsigned char noise[6] = {};
    if (::getrandom(noise, sizeof noise, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof noise)) {
      const auto mix = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) +
                       static_cast<std::uint64_t>(attempt) * 0x9E3779B97F4A7C15ull;
      for (std::size_t i = 0; i < sizeof noise; ++i) noise[i] = static_cast<unsigned char>(mix >> (8 * i));
    }
    temp = stem;
    for (const unsigned char n : noise) temp += TEMP_LETTERS[n % (sizeof TEMP_LETTERS - 1)];
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

Result<bool> write_all(int fd, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Error{std::strerror(errno)};
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// A folder that refuses a new name in it (no write permission, or a sticky
// folder and a file of another user): the file itself may still be writable.
bool folder_refused(int err) { return err == EACCES || err == EPERM; }

// The fallback when the folder refuses the temporary file or the rename: the
// file is truncated and written where it is, so a failure part-way leaves it
// incomplete. It keeps its owner and permissions. Only a regular file is
// written so; anything else gets the folder's refusal.
Result<bool> write_in_place(const std::string& real, std::span<const std::uint8_t> bytes, int refusal) {
  const int fd = ::open(real.c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return Error{std::strerror(errno)};
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return Error{std::strerror(refusal)};
  }
  Result<bool> written = ::ftruncate(fd, 0) == 0 ? write_all(fd, bytes) : Result<bool>(Error{std::strerror(errno)});
  if (written && ::fsync(fd) != 0) written = Error{std::strerror(errno)};
  if (::close(fd) != 0 && written) written = Error{std::strerror(errno)};
  return written;
}

}  // namespace

Result<bool> write_file_whole(const std::string& path, std::span<const std::uint8_t> bytes) {
  namespace fs = std::filesystem;
  // Renaming onto a link would replace the link by a file and leave the file
  // it names (often in a shared or synced folder) with the old content.
  auto resolved = resolve_write_target(path);
  if (!resolved) return Error{resolved.error()};
  const std::string& real = *resolved;

  struct stat old {};
  const bool exists = ::stat(real.c_str(), &old) == 0;
  // Renaming replaces a file whatever its own permissions say, so a file the
  // user may not write is refused here, as opening it for writing would be.
  if (exists && ::faccessat(AT_FDCWD, real.c_str(), W_OK, AT_EACCESS) != 0) return Error{std::strerror(errno)};

  // An existing file's permissions are kept; the temporary file is never
  // more open than they are while it fills.
  std::string temp;
  const int fd = create_temp_beside(fs::path(real), exists ? (old.st_mode & 0777) : 0666, temp);
  if (fd < 0) {
    const int err = errno;
    if (exists && folder_refused(err)) return write_in_place(real, bytes, err);
    return Error{std::strerror(err)};
  }
  auto fail = [&](int err) -> Result<bool> {
    ::close(fd);
    ::unlink(temp.c_str());
    return Error{std::strerror(err)};
  };
  if (auto written = write_all(fd, bytes); !written) {
    ::unlink(temp.c_str());
    ::close(fd);
    return written;
  }
  // Some file systems (FAT on a memory stick) refuse permissions; the bytes matter more.
  if (exists) (void)::fchmod(fd, old.st_mode & 07777);
  if (::fsync(fd) != 0) return fail(errno);
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    return Error{std::strerror(err)};
  }
  if (::rename(temp.c_str(), real.c_str()) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    if (exists && folder_refused(err)) return write_in_place(real, bytes, err);
    return Error{std::strerror(err)};
  }
  return true;
}

}  // namespace quarvel
