#include "launcher/launcher.h"

#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace quarvel {
namespace {

// The running executable's path, resolved by the kernel (symbolic links followed).
bool own_path(std::string& path, int& error) {
  std::vector<char> buffer(4096);
  for (;;) {
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) {
      error = errno;
      return false;
    }
    if (static_cast<std::size_t>(n) < buffer.size()) {
      path.assign(buffer.data(), static_cast<std::size_t>(n));
      return true;
    }
    buffer.resize(buffer.size() * 2);
  }
}

int cannot_start(const std::string& program, int error) {
  std::fprintf(stderr, "cannot start %s: %s\n", program.c_str(), std::strerror(error));
  return LAUNCHER_CANNOT_START;
}

}  // namespace

std::string program_beside(const std::string& launcher_path) {
  const std::size_t slash = launcher_path.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : launcher_path.substr(0, slash + 1);
  return folder + "quarvel";
}

int cli_main(int argc, char** argv) {
  std::string self;
  int error = 0;
  if (!own_path(self, error)) {
    std::fprintf(stderr, "own path: %s\n", std::strerror(error));
    return LAUNCHER_NO_OWN_PATH;
  }
  const std::string program = program_beside(self);

  // The child gets the launcher's arguments unchanged; only its own name differs.
  std::vector<char*> child_argv;
  child_argv.reserve(static_cast<std::size_t>(argc) + 1);
  child_argv.push_back(const_cast<char*>(program.c_str()));
  for (int i = 1; i < argc; ++i) child_argv.push_back(argv[i]);
  child_argv.push_back(nullptr);

  // No file actions and no attributes: standard handles, environment, current
  // folder and signal setup are inherited as they are.
  pid_t child = 0;
  const int spawn_error = posix_spawn(&child, program.c_str(), nullptr, nullptr, child_argv.data(), environ);
  if (spawn_error != 0) return cannot_start(program, spawn_error);

  int status = 0;
  for (;;) {
    const pid_t waited = waitpid(child, &status, 0);
    if (waited == child) break;
    if (waited < 0 && errno == EINTR) continue;
    return cannot_start(program, errno);
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return cannot_start(program, ECHILD);
}

}  // namespace quarvel
