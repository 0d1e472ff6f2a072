/*
 * Checks running child processes with captured output, the embedded fonts and the fake dialogs.
 * The process tests start real programs such as sh, printf, head and yes, so these must be on the
 * path. The fake is driven by queues of answers filled in before the calls, and its log is
 * compared afterwards.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/fake_platform.h"
#include "platform/fonts.h"
#include "platform/process.h"

namespace quarvel {
namespace {

TEST(Process, CapturesBothStreamsAndStatus) {
  // sh puts the argument after the script into $0, so "a b" in the output shows that an argument
  // with a space arrives in one piece.
  auto r = run_process_captured({"sh", "-c", "printf 'out %s' \"$0\"; printf err >&2; exit 3", "a b"});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->out, "out a b");
  EXPECT_EQ(r->err, "err");
  EXPECT_EQ(r->exit_status, 3);
}

TEST(Process, ArgumentsAreNotInterpretedByAShell) {
  auto r = run_process_captured({"printf", "%s", "$(echo no); rm -rf /nothing"});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->out, "$(echo no); rm -rf /nothing");
}

TEST(Process, MissingProgramIsAnError) {
  auto r = run_process_captured({"quarvel-no-such-program-xyz"});
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().find("quarvel-no-such-program-xyz"), std::string::npos);
  // An empty argument list is an error result too, not a crash.
  EXPECT_FALSE(run_process_captured({}).ok());
}

// A child that writes more than the caller allows is stopped, however much
// more it would write; the limit itself is still accepted.
TEST(Process, OutputBeyondTheLimitStopsTheChild) {
  struct Case { std::vector<std::string> argv; bool ok; };
  // The third case writes 40000 bytes to each stream: either alone fits, but the sum of 80000 does
  // not, so the limit covers both together. `yes` never ends by itself, so its case returns only
  // if the child is stopped.
  const Case cases[] = {
      {{"head", "-c", "65536", "/dev/zero"}, true},
      {{"head", "-c", "65537", "/dev/zero"}, false},
      {{"sh", "-c", "head -c 40000 /dev/zero; head -c 40000 /dev/zero >&2"}, false},
      {{"yes"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argv.back());
    auto r = run_process_captured(c.argv, 65536);
    ASSERT_EQ(r.ok(), c.ok);
    if (c.ok) {
      EXPECT_EQ(r->out.size(), 65536u);
    } else {
      EXPECT_EQ(r.error(), c.argv[0] + " wrote more than 65536 bytes");
    }
  }
}

TEST(Fonts, TheFacesAreEmbeddedWhole) {
  EXPECT_EQ(ui_regular_font().size(), 139512u);
  EXPECT_EQ(ui_bold_font().size(), 137052u);
  EXPECT_EQ(ui_fallback_font().size(), 759720u);
  // TrueType files begin with the version 1.0 tag.
  for (const auto face : {ui_regular_font(), ui_bold_font(), ui_fallback_font()})
    EXPECT_EQ(std::memcmp(face.data(), "\0\1\0\0", 4), 0);
}

TEST(FakePlatform, DialogsAnswerInOrderThenCancel) {
  FakePlatform fake;
  fake.open_answers = {std::string("/tmp/a.quarvel")};
  fake.save_answers = {std::nullopt};
  // The first call uses up the only answer and the second finds none, which counts as a cancel.
  // Cancelled dialogs are logged as well.
  EXPECT_EQ(fake.open_file("Open project", {}), std::optional<std::string>("/tmp/a.quarvel"));
  EXPECT_EQ(fake.open_file("Open project", {}), std::nullopt);
  EXPECT_EQ(fake.save_file("Save", {"CSV", {"csv"}}, "x.csv", ""), std::nullopt);
  EXPECT_EQ(fake.dialog_log, (std::vector<std::string>{"open:Open project", "open:Open project", "save:Save:x.csv"}));
  fake.set_clipboard_text("| a |");
  EXPECT_EQ(fake.clipboard_text(), "| a |");
}

}  // namespace
}  // namespace quarvel
