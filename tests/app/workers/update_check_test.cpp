/*
 * Exercises the update check from the text of a version up to the outcome shown to the user. The
 * plain functions are tested first: parsing, comparing, accepting a reply and choosing the
 * website. The later tests start the real worker against a stub curl. The worker puts its result
 * in a shared VersionSlot and wakes the window through a WindowWakeup, so these tests wait until
 * it has let go of the slot before they read the result or the count of wake-ups.
 */
#include "app/workers/update_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include "app/pages/reference/methods_page.h"
#include "app/toolkit/toolkit.h"
#include "app/stub_curl.h"

namespace quarvel {
namespace {

using testing::StubCurl;
using testing::wait_until;

// A piece that is not a plain unsigned 32-bit number becomes 0 and keeps its place, so "1..2"
// gives 1, 0, 2. Signs count as part of the number: "-1" gives 0, while "+3" is still read as 3.
// 4294967295 is the largest value that fits, and one more gives 0. Empty text gives one zero, not
// an empty list.
TEST(ParseVersion, ReadsEachPieceOrZero) {
  const struct {
    const char* text;
    std::vector<std::uint32_t> numbers;
  } cases[] = {
      {"0.4.9", {0, 4, 9}},
      {" 0.4.10\r\n", {0, 4, 10}},
      {".", {0, 0}},
      {"", {0}},
      {"1..2", {1, 0, 2}},
      {"+3.x.-1", {3, 0, 0}},
      {"4294967295.4294967296", {4294967295u, 0}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_version(c.text), c.numbers) << c.text;
}

TEST(ParseVersion, NewerThanTheRunningVersion) {
  const struct {
    const char* reply;
    bool newer;
  } cases[] = {
      {"0.4.10", true}, {"0.4.9", false}, {"0.4.9.0", true}, {"0.5", true},
      {"0.4", false},   {".", false},     {"1..2", true},    {"0.4.8.99", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_newer_version(c.reply), c.newer) << c.reply;
}

// Every refusal gives the empty string, whatever its cause. A non-zero exit status refuses even a
// well-formed version, and white space around the version is removed.
TEST(UpdateCheck, AcceptsOnlyAShortVersionNumberFromASuccessfulCurl) {
  auto reply = [](int status, std::string out) { return std::optional<ProcessOutput>(ProcessOutput{status, out, ""}); };
  EXPECT_EQ(accepted_version_reply(reply(0, "0.4.10\n")), "0.4.10");
  EXPECT_EQ(accepted_version_reply(reply(0, "0.4.9\r\n")), "0.4.9");
  EXPECT_EQ(accepted_version_reply(reply(0, "1234567890123456789")), "1234567890123456789");  // 19 characters
  EXPECT_EQ(accepted_version_reply(reply(0, "12345678901234567890")), "");                    // 20
  EXPECT_EQ(accepted_version_reply(reply(0, "<!DOCTYPE html><html>0.5</html>")), "");
  EXPECT_EQ(accepted_version_reply(reply(0, "0.5-beta")), "");
  EXPECT_EQ(accepted_version_reply(reply(0, "0.5a")), "");
  EXPECT_EQ(accepted_version_reply(reply(0, "  \n")), "");
  EXPECT_EQ(accepted_version_reply(reply(0, "0.5\xff")), "");  // not UTF-8
  EXPECT_EQ(accepted_version_reply(reply(22, "0.4.10")), "");
  EXPECT_EQ(accepted_version_reply(std::nullopt), "");
}

TEST(UpdateCheck, WebsiteComesFromTheEnvironmentAndShowsItsHost) {
  ::setenv("QUARVEL_WEBSITE", "http://stub.example/", 1);
  EXPECT_EQ(website(), "http://stub.example");
  EXPECT_EQ(website_host(), "stub.example");
  ::unsetenv("QUARVEL_WEBSITE");
  // With the variable unset a built-in address takes over. It must not end in a slash either,
  // because "/version.txt" is appended to it.
  EXPECT_FALSE(website().empty());
  EXPECT_FALSE(website().ends_with("/"));
  EXPECT_EQ(website_host("https://example.org"), "example.org");
}

// A check run against the stub: its slot, the wake-ups it made, and whether
// its worker has let go of everything it held.
struct CheckRun {
  // Held here and by the running worker. The count of owners falls back to 1 when the worker drops
  // its copy, which is how worker_done() knows the end.
  std::shared_ptr<VersionSlot> slot = std::make_shared<VersionSlot>();
  std::shared_ptr<WindowWakeup> wakeup = std::make_shared<WindowWakeup>();
  // Static because the hook below captures nothing, and atomic because the worker raises it while
  // the test's thread reads it. It is shared by all CheckRun objects, so only one may be alive at
  // a time.
  inline static std::atomic<int> wakeups{0};
  CheckRun() {
    wakeups = 0;
    set_repaint_hook([] { ++wakeups; });
  }
  // Runs also when a failed ASSERT leaves the test early, so the hook does not stay set for later
  // tests.
  ~CheckRun() { set_repaint_hook(nullptr); }
  void start() { start_update_check(slot, wakeup, "http://stub.example"); }
  // The worker owns a reference to the slot until it has ended.
  bool worker_done() const { return slot.use_count() == 1; }
};

// Each case gets a fresh slot, and success or failure both end in exactly one wake-up. Padding of
// 70000 bytes passes 64 KB (65536) on either output stream and fails the check, while 6 + 65000 =
// 65006 bytes stay below it and trim to "0.4.10".
TEST(UpdateCheck, StoresTheRepliesTheStubGives) {
  const struct {
    const char* body;
    const char* stored;
  } cases[] = {
      {"printf '0.4.10\\n'", "0.4.10"},
      {"printf '0.4.9\\r\\n'", "0.4.9"},
      {"printf '<html><body>Not here</body></html>'", ""},
      {"printf '12345678901234567890'", ""},
      {"printf 'curl: (22) 404' >&2; exit 22", ""},
      // A reply past 64 KB is a failed check, however it would read once
      // trimmed, and a server that never stops is not waited for.
      {"printf '0.4.10'; head -c 70000 /dev/zero | tr '\\0' ' '", ""},
      {"printf '0.4.10'; head -c 70000 /dev/zero | tr '\\0' ' ' >&2", ""},
      {"printf '0.4.10'; head -c 65000 /dev/zero | tr '\\0' ' '", "0.4.10"},
      {"yes", ""},
  };
  StubCurl curl("");
  for (const auto& c : cases) {
    curl.write(c.body);
    CheckRun run;
    run.start();
    ASSERT_TRUE(wait_until([&] { return run.worker_done(); })) << c.body;
    EXPECT_EQ(run.slot->copy(), std::optional<std::string>(c.stored)) << c.body;
    EXPECT_EQ(CheckRun::wakeups, 1) << c.body;
  }
  EXPECT_NE(curl.calls().find("-fsSL\n--max-time\n10\nhttp://stub.example/version.txt\n"), std::string::npos)
      << curl.calls();
}

TEST(UpdateCheck, WithoutCurlTheCheckFails) {
  testing::NoCurl none;
  CheckRun run;
  run.start();
  ASSERT_TRUE(wait_until([&] { return run.worker_done(); }));
  EXPECT_EQ(run.slot->copy(), std::optional<std::string>(""));
}

TEST(UpdateCheck, ASecondStartWhileOneRunsStartsNothing) {
  StubCurl curl("sleep 1; printf '0.4.10'");
  CheckRun run;
  run.start();
  // The "..." is there as soon as start() returns, before the worker has an answer. It marks the
  // slot as taken, and the second start leaves it alone.
  EXPECT_EQ(run.slot->copy(), std::optional<std::string>("..."));
  run.start();
  ASSERT_TRUE(wait_until([&] { return run.worker_done(); }));
  EXPECT_EQ(run.slot->copy(), std::optional<std::string>("0.4.10"));
  const std::string calls = curl.calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), '\n'), 4) << calls;  // one call of four arguments
}

// The stub sleeps for a second so that the window closes while the check is still running. The
// reply is stored all the same; only the wake-up is held back.
TEST(UpdateCheck, AWindowClosedDuringTheCheckIsNeverWoken) {
  StubCurl curl("sleep 1; printf '0.4.10'");
  CheckRun run;
  run.start();
  run.wakeup->window_closed();
  ASSERT_TRUE(wait_until([&] { return run.worker_done(); }));
  EXPECT_EQ(run.slot->copy(), std::optional<std::string>("0.4.10"));
  EXPECT_EQ(CheckRun::wakeups, 0);
}

// An absent value means no check was made, while an empty string means one failed. A reply older
// than the running version, such as 0.4, counts as up to date.
TEST(UpdateCheck, RowShowsWhatTheSlotHolds) {
  const struct {
    std::optional<std::string> slot;
    UpdateOutcome outcome;
  } cases[] = {
      {std::nullopt, UpdateOutcome::None},
      {"...", UpdateOutcome::Checking},
      {"", UpdateOutcome::Unreachable},
      {"0.4.10", UpdateOutcome::Newer},
      {"0.4.9", UpdateOutcome::Newest},
      {"0.4", UpdateOutcome::Newest},
  };
  for (const auto& c : cases) EXPECT_EQ(update_outcome(c.slot), c.outcome) << c.slot.value_or("absent");
}

}  // namespace
}  // namespace quarvel
