#include "platform/file_read.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include <utility>

namespace quarvel {

namespace {

std::string describe(int error) { return std::generic_category().message(error); }

std::string too_large(std::size_t max_bytes) {
  constexpr std::size_t MB = 1024 * 1024;
  const std::string limit = max_bytes >= MB && max_bytes % MB == 0 ? std::to_string(max_bytes / MB) + " MB"
                                                                    : std::to_string(max_bytes) + " bytes";
  return "the file is larger than " + limit;
}

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

bool readable_regular_file(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), R_OK) == 0;
}

namespace {

FileDescriptor open_for_reading(const std::string& path) {
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
  return FileDescriptor(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
}

// Why the opened file is not one to read, if it is not.
std::optional<std::string> refusal(const FileDescriptor& fd, std::size_t max_bytes, struct stat& info) {
  if (fd.get() < 0) return describe(errno);
  if (::fstat(fd.get(), &info) != 0) return describe(errno);
  if (S_ISDIR(info.st_mode)) return describe(EISDIR);
  if (!S_ISREG(info.st_mode)) return "not a regular file";
  if (static_cast<std::uint64_t>(info.st_size) > max_bytes) return too_large(max_bytes);
  return std::nullopt;
}

}  // namespace

std::optional<std::string> unreadable_file_reason(const std::string& path, std::size_t max_bytes) {
  const FileDescriptor fd = open_for_reading(path);
  struct stat info {};
  return refusal(fd, max_bytes, info);
}

Result<std::string> read_regular_file(const std::string& path, std::size_t max_bytes) {
  const FileDescriptor fd = open_for_reading(path);
  struct stat info {};
  if (auto why = refusal(fd, max_bytes, info)) return Error{std::move(*why)};
  // Back to blocking reads: a regular file never waits, and this keeps the
  // read loop simple.
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags >= 0) ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);

  // One byte more than the file holds, so the read that meets its end needs
  // no larger buffer (doubling one and faulting in its pages cost more than
  // reading the file).
  std::string bytes;
  bytes.resize(static_cast<std::size_t>(info.st_size) + 1);
  std::size_t filled = 0;
  while (true) {
    if (filled == bytes.size()) {
      // The file may have grown since fstat: keep reading, within the cap.
      if (bytes.size() >= max_bytes + 1) break;
      bytes.resize(std::min(max_bytes + 1, std::max<std::size_t>(bytes.size() * 2, 4096)));
    }
    const ssize_t n = ::read(fd.get(), bytes.data() + filled, bytes.size() - filled);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Error{describe(errno)};
    }
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  if (filled > max_bytes)
    return Error{too_large(max_bytes)};
  bytes.resize(filled);
  return bytes;
}

}  // namespace quarvel
