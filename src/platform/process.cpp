/*
 * Starts child programs through posix_spawnp in two ways: one collects both output streams through
 * pipes and waits, the other discards the output and returns at once. Both give the child
 * /dev/null as standard input and collect its exit with wait_status. The capturing call depends on
 * its order: close the parent's write ends, read until both pipes end or the limit is passed,
 * close the read ends, then wait.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

extern char** environ;

namespace quarvel {
namespace {

// The pointers borrow from argv, which must outlive the result; the closing null marks the end of
// the list for the spawn call.
std::vector<char*> c_argv(const std::vector<std::string>& argv) {
  std::vector<char*> out;
  out.reserve(argv.size() + 1);
  for (const auto& a : argv) out.push_back(const_cast<char*>(a.c_str()));
  out.push_back(nullptr);
  return out;
}

// A descriptor of -1 was never opened, so this also works when only the first pipe was created.
void close_pair(int fds[2]) {
  for (int i = 0; i < 2; ++i)
    if (fds[i] >= 0) ::close(fds[i]);
}

int wait_status(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // A child ended by SIGKILL (9) gives 137; -1 means that its status could not be obtained.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace

Result<ProcessOutput> run_process_captured(const std::vector<std::string>& argv, std::size_t max_output_bytes) {
  if (argv.empty() || argv[0].empty()) return Error{"no program named"};
  int out_pipe[2] = {-1, -1};
  int err_pipe[2] = {-1, -1};
  // Close-on-exec keeps the original pipe ends out of the child; the copies made by dup2 below do
  // not carry the flag and stay open as its streams 1 and 2.
  if (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0) {
    // Taken before the closes, which may change errno.
    std::string why = std::strerror(errno);
    close_pair(out_pipe);
    close_pair(err_pipe);
    return Error{"cannot create a pipe: " + why};
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  auto args = c_argv(argv);
  pid_t pid = 0;
  int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  // The parent's write ends are closed next: while they stay open, the pipes never report end of
  // file and the read loop would not finish.
  posix_spawn_file_actions_destroy(&actions);
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  // posix_spawnp returns the error number itself, so the message uses rc and not errno.
  if (rc != 0) {
    ::close(out_pipe[0]);
    ::close(err_pipe[0]);
    return Error{"cannot start " + argv[0] + ": " + std::strerror(rc)};
  }
  ProcessOutput result;
  // Both pipes are watched together, since a child blocked on a full error pipe would never finish
  // its output.
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open_count = 2;
  bool too_much = false;
  char buffer[65536];
  while (open_count > 0 && !too_much) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      // A hang-up is read as well, because buffered data may remain; the pipe counts as finished
      // once read returns 0. Poll skips entries whose descriptor is -1.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
        // Exactly max_output_bytes is still accepted. The test follows the append, so the text may
        // pass the limit by what one round of reads brings.
        too_much = result.out.size() + result.err.size() > max_output_bytes;
      } else if (n == 0 || errno != EINTR) {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
  // Killed before the wait, which would otherwise last as long as the child chose to run.
  if (too_much) ::kill(pid, SIGKILL);
  for (auto& f : fds)
    if (f.fd >= 0) ::close(f.fd);
  result.exit_status = wait_status(pid);
  if (too_much) return Error{argv[0] + " wrote more than " + std::to_string(max_output_bytes) + " bytes"};
  return result;
}

bool start_process_detached(const std::vector<std::string>& argv) {
  if (argv.empty() || argv[0].empty()) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  auto args = c_argv(argv);
  pid_t pid = 0;
  int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // Success means only that the program started; its exit status is dropped by the waiting thread.
  if (rc != 0) return false;
  // Reap the child so it does not linger as a zombie.
  std::thread([pid] { wait_status(pid); }).detach();
  return true;
}

}  // namespace quarvel
