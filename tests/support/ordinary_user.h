#pragma once
// Runs part of a test in a child process as an ordinary user. Test runs are
// often root (CI is), and root may write any file and folder, so a check of
// what permissions refuse needs a user whom they bind. As an ordinary user
// already, the child keeps that user.
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>

namespace quarvel::testing {

// The user and group "nobody" of Debian.
inline constexpr uid_t ORDINARY_ID = 65534;

inline bool running_as_root() { return ::geteuid() == 0; }

struct ChildOutcome {
  int exit_status = -1;  // -1 when the child did not exit normally
  std::string output;    // what the child wrote to the descriptor it was handed
};

// Forks; the child drops to ORDINARY_ID when it is root, runs `work` with the
// write end of a pipe, and exits with the status `work` returns (125 when
// the user could not be changed). `work` may also replace the process.
inline ChildOutcome run_as_ordinary_user(const std::function<int(int out_fd)>& work) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return {};
  }
  if (pid == 0) {
    ::close(fds[0]);
    if (running_as_root() &&
        (::setgroups(0, nullptr) != 0 || ::setgid(ORDINARY_ID) != 0 || ::setuid(ORDINARY_ID) != 0))
      ::_exit(125);
    ::_exit(work(fds[1]));
  }
  ::close(fds[1]);
  ChildOutcome outcome;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
    if (n > 0) {
      outcome.output.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  ::close(fds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) outcome.exit_status = WEXITSTATUS(status);
  return outcome;
}

inline void write_text(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0 && errno != EINTR) return;
    if (n > 0) done += static_cast<std::size_t>(n);
  }
}

}  // namespace quarvel::testing
