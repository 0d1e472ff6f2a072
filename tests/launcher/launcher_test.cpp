/*
 * Runs the command-line launcher as a real process and checks what it hands to the program it
 * starts and what it hands back. Most tests first write a shell script under the program's name
 * beside a copied launcher, then spawn the launcher with chosen arguments, folder, environment and
 * input. The spawn helper waits for the end and returns exit status, output and error text
 * together, so the script's own output shows what reached it.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// POSIX leaves the declaration of this variable to the program that uses it.
extern char** environ;

namespace quarvel {
namespace {

namespace fs = std::filesystem;

// The status stays -1 when the launcher could not be spawned, a value no exit status (0 to 255)
// can equal.
struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The stream closes on return, so a script is complete and no longer open for writing when it is
// started; Linux refuses to execute a file that is still open for writing.
void write_file(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// A fresh folder holding a copy of the launcher, removed with the fixture.
class LauncherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X's in place, so this must be a writable array and not a pointer to
    // a literal.
    char pattern[] = "/tmp/quarvel-launcher-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    launcher_ = dir_ / "quarvel-cli";
    fs::copy_file(QUARVEL_CLI_PATH, launcher_);
    fs::permissions(launcher_, fs::perms::owner_all);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Places a shell script as the stand-in for the window program.
  void stand_in(const std::string& body, fs::perms perms = fs::perms::owner_all) {
    const fs::path program = dir_ / "quarvel";
    write_file(program, "#!/bin/sh\n" + body);
    fs::permissions(program, perms);
  }

  // Runs `program` with `args` in `cwd`, with standard input from `input`,
  // capturing standard output and error.
  Outcome run(const fs::path& program, const std::vector<std::string>& args, const fs::path& cwd,
              const std::vector<std::string>& extra_env = {}, const std::string& input = "") {
    // The three files have fixed names, so each run overwrites the last one's results. They lie
    // under the absolute test folder, so the change of folder below cannot redirect them.
    const fs::path out = dir_ / "out.txt", err = dir_ / "err.txt", in = dir_ / "in.txt";
    write_file(in, input);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());

    // All strings are stored before any pointer is taken, because a growing vector would move them
    // and leave the pointers dangling. The first entry is the program's own path, as argv[0].
    std::vector<std::string> storage{program.string()};
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : storage) argv.push_back(a.data());
    argv.push_back(nullptr);
    // Extra entries go ahead of the inherited ones, so a search from the front meets a test's PATH
    // before the inherited PATH.
    std::vector<std::string> env_storage(extra_env);
    for (char** e = environ; *e; ++e) env_storage.emplace_back(*e);
    std::vector<char*> envp;
    for (auto& e : env_storage) envp.push_back(e.data());
    envp.push_back(nullptr);

    Outcome outcome;
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(rc, 0);
    // Without a child there is no valid pid to wait for.
    if (rc != 0) return outcome;
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status)) << "the launcher itself must end normally";
    outcome.status = WEXITSTATUS(status);
    outcome.out = read_file(out);
    outcome.err = read_file(err);
    return outcome;
  }

  fs::path dir_;
  fs::path launcher_;
};

TEST_F(LauncherTest, PassesArgumentsOnOneForOne) {
  stand_in("for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done\necho note >&2\n");
  const std::vector<std::string> args = {"run", "my project.quarvel", "--mc", "say \"hi\"", "", "\xff\xfe raw"};
  const Outcome o = run(launcher_, args, dir_);
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, "[run]\n[my project.quarvel]\n[--mc]\n[say \"hi\"]\n[]\n[\xff\xfe raw]\n");
  EXPECT_EQ(o.err, "note\n");
}

TEST_F(LauncherTest, NoArgumentsGiveNoArguments) {
  stand_in("echo \"$#\"\n");
  EXPECT_EQ(run(launcher_, {}, dir_).out, "0\n");
}

TEST_F(LauncherTest, ReturnsTheChildsExitStatus) {
  stand_in("exit \"$STANDIN_STATUS\"\n");
  for (const int status : {0, 1, 7, 101, 255}) {
    const Outcome o = run(launcher_, {}, dir_, {"STANDIN_STATUS=" + std::to_string(status)});
    EXPECT_EQ(o.status, status);
    EXPECT_EQ(o.err, "");
  }
}

TEST_F(LauncherTest, ASignalBecomes128PlusItsNumber) {
  // $$ is the shell's own process id, so the script kills itself: TERM (15) must come back as 143
  // and KILL (9) as 137.
  stand_in("kill -\"$STANDIN_SIGNAL\" $$\n");
  EXPECT_EQ(run(launcher_, {}, dir_, {"STANDIN_SIGNAL=TERM"}).status, 128 + SIGTERM);
  EXPECT_EQ(run(launcher_, {}, dir_, {"STANDIN_SIGNAL=KILL"}).status, 128 + SIGKILL);
}

TEST_F(LauncherTest, InheritsInputCurrentFolderAndEnvironment) {
  stand_in("read line\necho \"got $line in $(pwd) with $STANDIN_WORD\"\n");
  const fs::path elsewhere = dir_ / "elsewhere";
  fs::create_directory(elsewhere);
  const Outcome o = run(launcher_, {}, elsewhere, {"STANDIN_WORD=olivine"}, "a line\n");
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, "got a line in " + elsewhere.string() + " with olivine\n");
}

TEST_F(LauncherTest, FindsTheProgramBesideItselfNotOnThePath) {
  // A stand-in of the same name in the current folder must not be started.
  stand_in("echo beside\n");
  const fs::path elsewhere = dir_ / "elsewhere";
  fs::create_directory(elsewhere);
  write_file(elsewhere / "quarvel", "#!/bin/sh\necho wrong\n");
  fs::permissions(elsewhere / "quarvel", fs::perms::owner_all);
  // Both the current folder and PATH lead to the wrong script here. The right one still works with
  // this PATH, since its shell is named by full path and echo is built in.
  EXPECT_EQ(run(launcher_, {}, elsewhere, {"PATH=" + elsewhere.string()}).out, "beside\n");

  // Reached through a symbolic link, the launcher still looks in its real folder.
  fs::create_symlink(launcher_, elsewhere / "linked-cli");
  EXPECT_EQ(run(elsewhere / "linked-cli", {}, elsewhere).out, "beside\n");
}

TEST_F(LauncherTest, ReportsAProgramThatCannotStart) {
  const std::string program = (dir_ / "quarvel").string();
  Outcome missing = run(launcher_, {"run", "x.quarvel"}, dir_);
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err, "cannot start " + program + ": No such file or directory\n");

  // Without any execute bit even root is refused, so this holds whoever runs the tests.
  stand_in("echo never\n", fs::perms::owner_read | fs::perms::owner_write);
  Outcome not_executable = run(launcher_, {}, dir_);
  EXPECT_EQ(not_executable.status, 1);
  EXPECT_EQ(not_executable.err, "cannot start " + program + ": Permission denied\n");
}

// With the real window program built beside the launcher, a failed command-line
// run comes back through the launcher as status 101.
TEST_F(LauncherTest, PassesOnTheRealProgramsFailureStatus) {
  const fs::path real = fs::path(QUARVEL_CLI_PATH).parent_path() / "quarvel";
  if (!fs::exists(real)) GTEST_SKIP() << "quarvel is not built";
  // The built launcher is run in place, not the fixture's copy, because the real program lies
  // beside it.
  const Outcome o = run(QUARVEL_CLI_PATH, {"run", (dir_ / "missing.quarvel").string()}, dir_);
  EXPECT_EQ(o.status, 101);
  EXPECT_EQ(o.out, "");
  EXPECT_NE(o.err, "");
}

}  // namespace
}  // namespace quarvel
