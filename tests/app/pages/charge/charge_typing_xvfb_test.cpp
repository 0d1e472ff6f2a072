// Typing into the Charge page's number fields of the real program, in a
// virtual X server driven by xdotool as a user's hands would: one click and
// the typed keys set the value, also when the pointer trembles during the
// click (which used to drag the value instead); Save writes it.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "app/pages/page_test_support.h"
#include "app/project/examples.h"
#include "app/shell/start.h"
#include "core/balance/composition.h"
#include "document/doc_json.h"
#include "platform/process.h"

namespace quarvel {
namespace {

namespace fs = std::filesystem;

// Arguments: the program, the project, then the points to click: the Charge
// row of the sidebar, the two fields, an empty spot of the page and the Save
// row. Makes the window tall enough to show both fields, clicks each field
// (the second with a 3-point tremble while the button is held), types into
// it, saves and waits until the file changed. The window's title tells when
// the program has drawn (it names the file) and when the document changed
// (" *"). Only clicks and typed characters: the toolkit reads other keys'
// state once a frame, so a short key press can pass unseen in a slow frame.
constexpr const char* SESSION = R"(quarvel="$1"; project="$2"; shift 2
cp "$project" "$project.before"
"$quarvel" "$project" &
pid=$!
trap 'kill "$pid" 2>/dev/null' EXIT
wait_for_title() {
  tries=0
  until window=$(xdotool search --name "$1" 2>/dev/null | head -n 1) && [ -n "$window" ]; do
    tries=$((tries + 1)); [ "$tries" -gt 300 ] && { echo "$2"; exit 3; }; sleep 0.2
  done
}
click() {
  xdotool mousemove "$1" "$2"; sleep 0.4
  xdotool mousedown 1; sleep 0.3
  xdotool mousemove_relative -- "${3:-0}" 0; sleep 0.3
  xdotool mouseup 1; sleep 0.6
}
wait_for_title Quarvel "no window"
xdotool windowsize "$window" 1280 1000
wait_for_title "^run[.]quarvel - " "the program drew no frame"
sleep 1
click "$1" "$2"
sleep 1
click "$3" "$4"
xdotool type --delay 80 41.5
wait_for_title "^run[.]quarvel [*] - " "the first field did not take the typed value"
click "$5" "$6" 3
xdotool type --delay 80 33.25; sleep 0.5
click "$7" "$8"
click "$9" "${10}"
tries=0
while cmp -s "$project" "$project.before"; do
  tries=$((tries + 1)); [ "$tries" -gt 150 ] && { echo "not saved"; exit 4; }; sleep 0.2
done
exit 0
)";

bool on_path(const std::string& program) {
  auto found = run_process_captured({"sh", "-c", "command -v \"$0\"", program});
  return found.ok() && found->exit_status == 0;
}

TEST(ChargePageUnderXvfb, OneClickAndTheTypedKeysSetANumberField) {
  const fs::path program = fs::path(QUARVEL_BINARY_DIR) / "quarvel";
  if (!fs::exists(program)) GTEST_SKIP() << "the quarvel program is not built";
  if (!on_path("xvfb-run") || !on_path("xdotool")) GTEST_SKIP() << "xvfb-run or xdotool is not installed";
  const testing::TempFolder temp;
  const std::string project = temp / "run.quarvel";
  App example = default_app();
  load_synthetic_example(example);
  testing::write_file(project, doc_to_json_pretty(example.doc));
  const std::string script = temp / "session.sh";
  testing::write_file(script, SESSION);

  // Where the fields are: the same program drawn headless at the window's size.
  testing::PageHarness h(Page::Charge, ImVec2(1280, 1000));
  open_start_argument(h.app, {"quarvel", project});
  h.app.page = Page::Charge;
  h.frames(4);
  const auto centre = [&h](std::string_view text, std::string_view kind) {
    const DrawnItem* item = h.find(text, kind);
    EXPECT_NE(item, nullptr) << text;
    return item ? item->rect.GetCenter() : ImVec2(-1, -1);
  };
  const ImVec2 charge_row = centre("Charge", "row"), save_row = centre("Save", "row");
  const ImVec2 heading = centre("Run", "label");
  const ImVec2 empty_spot(heading.x + 300.0f, heading.y);
  const ImVec2 silica = h.row_item("SiO2", "number", 0).rect.GetCenter();
  const ImVec2 magnesia = h.row_item("MgO", "number", 0).rect.GetCenter();
  const Composition& before = example.doc.project.charge.materials.at(0).comp;
  ASSERT_NE(before[SIO2], 41.5);
  ASSERT_NE(before[MGO], 33.25);
  ASSERT_GT(silica.y, 0.0f);
  ASSERT_LT(magnesia.y, 950.0f) << "the field is below the window's edge";

  // The program keeps its recent files and settings in a home of its own; the
  // X server and Mesa keep memory until exit that is not ours to free.
  const std::string home = temp / "home";
  fs::create_directories(home);
  const auto session = [&] {
    const std::string display = std::to_string(std::random_device{}() % 700 + 200);
    std::vector<std::string> command{
        "env", "HOME=" + home, "XDG_CONFIG_HOME=" + home + "/.config", "XDG_CACHE_HOME=" + home + "/.cache",
        "XDG_DATA_HOME=" + home + "/.local/share", "XDG_STATE_HOME=" + home + "/.local/state",
        "ASAN_OPTIONS=detect_leaks=0", "timeout", "180", "xvfb-run", "-a", "-n", display, "-s",
        "-screen 0 1400x1100x24", "sh", script, program.string(), project};
    for (const ImVec2 point : {charge_row, silica, magnesia, empty_spot, save_row}) {
      command.push_back(std::to_string(static_cast<int>(point.x)));
      command.push_back(std::to_string(static_cast<int>(point.y)));
    }
    return run_process_captured(command);
  };
  auto run = session();
  ASSERT_TRUE(run.ok()) << run.error();
  // A virtual X server that another test's server raced for its number, or that
  // a loaded machine did not have ready, leaves the program no display: that
  // says nothing of the program, so the session is run once more on another.
  if (run->exit_status == 3 && (run->out + run->err).find("Failed to open display") != std::string::npos) {
    run = session();
    ASSERT_TRUE(run.ok()) << run.error();
  }
  ASSERT_EQ(run->exit_status, 0) << run->out << run->err;

  auto saved = doc_from_json_str(testing::read_file(project));
  ASSERT_TRUE(saved.ok()) << saved.error();
  const Composition& comp = saved->project.charge.materials.at(0).comp;
  EXPECT_EQ(comp[SIO2], 41.5);
  EXPECT_EQ(comp[MGO], 33.25);
}

}  // namespace
}  // namespace quarvel
