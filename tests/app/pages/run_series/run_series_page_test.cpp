// The Run series page driven frame by frame: its buttons, the table, the two
// save buttons and the runs calculated on the worker thread.
#include "app/pages/run_series/run_series_page.h"

#include <gtest/gtest.h>

#include "app/app_test_support.h"
#include "app/shell/start.h"
#include "app/widgets/theme.h"
#include "core/balance/mass_balance_fixtures.h"
#include "document/doc_json.h"
#include "exports/series_chart.h"
#include "exports/series_file.h"
#include "exports/series_table.h"

namespace quarvel {
namespace {

using quarvel::testing::AppHarness;
using quarvel::testing::finish_series_evaluation;
using quarvel::testing::read_file;
using testing_fixtures::comp_of;
using testing_fixtures::example_project;

// The two-phase example with a spread on the melt, so its Monte Carlo has
// something to propagate.
Project project_with(std::string run_id, std::string temperature, std::uint64_t draws = 40) {
  Project project = example_project();
  project.meta.run_id = std::move(run_id);
  project.meta.temperature = std::move(temperature);
  // The first phase is the melt; without a spread here the error bar checks would have no interval
  // to show.
  project.phases[0].sd = comp_of({{SIO2, 0.5}, {MGO, 0.4}, {FEOT, 0.3}});
  // The default of 40 draws keeps a run short; the cancel test passes a million to get one that is
  // still going when it clicks.
  project.draws = draws;
  return project;
}

// Gives a project the form in which a picked file arrives: the JSON text of a whole document,
// copied byte for byte.
std::vector<std::uint8_t> project_bytes(const Project& project) {
  Doc doc;
  doc.project = project;
  const std::string text = doc_to_json(doc);
  return {text.begin(), text.end()};
}

std::vector<std::uint8_t> file_bytes(const std::string& path) {
  const std::string text = read_file(path);
  return {text.begin(), text.end()};
}

// Gives each test a fresh app already on the Run series page. A test sends files with pick(),
// which leaves the calculation to the worker, and calls settle() before it looks at the runs.
struct RunSeriesPage : ::testing::Test {
  AppHarness h;
  RunSeriesPage() { h.app.page = Page::RunSeries; }

  void pick(const std::string& path, const Project& project) {
    h.app.files.send(FilePick{path, FileKind::Series, project_bytes(project)});
    // The frame lets the app take the file up. The run joins app.runs when its calculation is
    // done, so a test must call settle() before counting runs.
    h.frames(1);
  }
  // Lets the worker finish and draws the page with the result.
  void settle() {
    // The order matters: the result has to be in the app before the frames are drawn, or find()
    // would still see the page without it.
    finish_series_evaluation(h.app);
    h.frames(2);
  }
  std::vector<std::string> labels() const {
    std::vector<std::string> out;
    for (const auto& run : h.app.runs) out.push_back(run.label);
    return out;
  }
};

TEST_F(RunSeriesPage, EmptySeriesShowsTheIntroductionAndTwoButtons) {
  h.frames(2);
  EXPECT_NE(h.find("Add project files", "button"), nullptr);
  EXPECT_NE(h.find("Add the open project", "button"), nullptr);
  EXPECT_NE(h.find("Compare runs"), nullptr);
  // With no runs these buttons are left out of the page altogether, not drawn in a disabled state.
  for (const char* hidden : {"Sort by run name", "Save table (CSV)", "Save series", "Clear"})
    EXPECT_EQ(h.find(hidden), nullptr) << hidden;
}

TEST_F(RunSeriesPage, AddTheOpenProjectBeforeAnySave) {
  // An empty run name makes the label fall back to the words "open project", the same text that
  // stands for the file.
  h.app.doc.project = project_with("", "1250 C");
  const std::string status = h.app.status;
  h.frames(2);
  h.click("Add the open project");
  // The same project added twice gives two runs: duplicates are kept, not merged.
  h.click("Add the open project");
  settle();
  ASSERT_EQ(h.app.runs.size(), 2u);
  EXPECT_EQ(h.app.runs[0].file, "open project");
  EXPECT_EQ(h.app.runs[0].label, "open project");
  EXPECT_EQ(h.app.status, status) << "adding the open project says nothing";
  // Later edits of the open project do not reach the runs.
  h.app.doc.project.meta.temperature = "900 C";
  // The run holds its own copy of the project, so it still has 1250 C after the document went to
  // 900 C.
  EXPECT_EQ(h.app.runs[1].project.meta.temperature, "1250 C");
  EXPECT_NE(h.find("Sort by run name", "button"), nullptr);
  EXPECT_NE(h.find("1250 C"), nullptr);
}

TEST_F(RunSeriesPage, PickedFilesJoinInTheOrderTheyCame) {
  pick("/runs/T3.quarvel", project_with("T3", "1300 C"));
  pick("/runs/T1.quarvel", project_with("T1", "1200 C"));
  pick("/runs/T2.quarvel", project_with("T2", "1250 C"));
  settle();
  EXPECT_EQ(labels(), (std::vector<std::string>{"T3", "T1", "T2"}));
  // The message gives the file name without its folder, and the count takes in the runs added
  // before it.
  EXPECT_EQ(h.app.status, "Added T2.quarvel to the run series (3 runs).");
  // Sorting changes the order of app.runs itself, so whatever reads the runs afterwards sees the
  // new order.
  h.click("Sort by run name");
  EXPECT_EQ(labels(), (std::vector<std::string>{"T1", "T2", "T3"}));
}

TEST_F(RunSeriesPage, TheTableShowsValuesDashesAndFailures) {
  pick("/runs/good.quarvel", project_with("Good", "1250 C"));
  Project broken = project_with("Broken", "");
  // An empty charge material cannot be balanced. The run still joins the series, so the table has
  // a failed row to show beside the good one.
  broken.charge.materials[0].comp = Composition{};  // nothing was loaded
  pick("/runs/broken.quarvel", broken);
  settle();
  ASSERT_EQ(h.app.runs.size(), 2u);
  // Values are indexed by quantity first and by run second: quantities[0].values[0] is the Fe
  // deficit of the good run.
  const auto quantities = series_quantities(h.app.runs);
  const DrawnItem* failed = h.find("not solved");
  ASSERT_NE(failed, nullptr);
  EXPECT_EQ(failed->colour, palette().red);
  const DrawnItem* dash = h.find("-");
  ASSERT_NE(dash, nullptr);
  EXPECT_EQ(dash->colour, palette().text_secondary);
  // The good run's Fe deficit with three decimals.
  EXPECT_NE(h.find(series_value_text(*quantities[0].values[0])), nullptr);
  EXPECT_NE(h.find("Melt (wt.%)"), nullptr);
}

// Each phase named in the series is a column: 60 of them are more than the
// toolkit's own tables allow (it stops the program beyond 64 columns).
TEST_F(RunSeriesPage, ASeriesOfSixtyPhasesShowsEveryColumn) {
  for (int k = 1; k <= 30; ++k) {
    Project project = project_with("R" + std::to_string(k), "1250 C");
    // The number makes the names differ between runs. With shared names the 30 runs would fill the
    // same two phase columns.
    for (PhaseEntry& entry : project.phases) entry.phase.name += " " + std::to_string(k);
    // The runs are calculated here and put straight into the app, so no worker is involved and
    // settle() is not needed.
    h.app.runs.push_back(SeriesRun{project, evaluate_project(project, false), "R" + std::to_string(k), "r.quarvel"});
  }
  const auto quantities = series_quantities(h.app.runs);
  // Thirty runs of two phases give 60 phase columns, and the five other quantities bring the count
  // to 65, one beyond the toolkit's limit.
  ASSERT_GE(quantities.size(), 65u);
  h.frames(3);
  for (const SeriesQuantity& q : quantities) EXPECT_NE(h.find(q.name, "label"), nullptr) << q.name;
  EXPECT_NE(h.find("R30", "label"), nullptr);
}

TEST_F(RunSeriesPage, SaveButtonsReportWhatHappened) {
  // The quotes and the comma in the name test the CSV quoting: the field is wrapped in quotes and
  // the inner ones are doubled, giving "A ""x"", 1".
  pick("/runs/a.quarvel", project_with("A \"x\", 1", "1523 K"));
  settle();
  const std::string csv_path = (h.temp.path / "table.csv").string();
  // Answers are queued ahead for the save dialog and each save uses one up, so the answer must be
  // pushed before the click.
  h.fake->save_answers.push_back(csv_path);
  h.click("Save table (CSV)");
  // The message says run_series.csv although the file written is table.csv: it does not repeat the
  // path chosen.
  EXPECT_EQ(h.app.status, "run_series.csv saved.");
  EXPECT_EQ(read_file(csv_path), series_table_csv(h.app.runs, series_quantities(h.app.runs)));
  EXPECT_NE(read_file(csv_path).find("\"A \"\"x\"\", 1\""), std::string::npos);

  const std::string series_path = (h.temp.path / "s.quarvel-series").string();
  h.fake->save_answers.push_back(series_path);
  h.click("Save series");
  EXPECT_EQ(h.app.status, "runs.quarvel-series saved.");
  EXPECT_EQ(read_file(series_path), series_file_json(h.app.runs));

  // The folder "missing" is not there, so opening the file fails.
  const std::string nowhere = (h.temp.path / "missing" / "x.csv").string();
  h.fake->save_answers.push_back(nowhere);
  h.click("Save table (CSV)");
  // A result of 0 from rfind with position 0 means the status starts with this text. The reason
  // after the colon comes from the system and is left open.
  EXPECT_EQ(h.app.status.rfind("Cannot write " + nowhere + ": ", 0), 0u) << h.app.status;

  h.app.status = "before";
  h.click("Save series");  // no answer: the dialog was cancelled
  EXPECT_EQ(h.app.status, "before");
}

TEST_F(RunSeriesPage, RemovingARunKeepsTheChartChoiceInTheShorterList) {
  pick("/runs/a.quarvel", project_with("A", "1250 C"));
  Project three = project_with("B", "1300 C");
  three.phases.push_back(testing_fixtures::phase_entry("Opx", comp_of({{SIO2, 55}, {MGO, 30}, {FEOT, 15}})));
  pick("/runs/b.quarvel", three);
  settle();
  const std::size_t longer = series_quantities(h.app.runs).size();
  // Five quantities that do not depend on the phases, plus three phases: 5 + 3 = 8. Without the
  // second run two phases remain and the count is 7.
  ASSERT_EQ(longer, 8u);
  h.app.series_quantity = 7;  // "Opx (wt.%)", only the second run has it
  // A number beyond the list of axes, which the page must bring back into range; 3 is expected
  // below.
  h.app.series_axis = 9;
  h.frames(1);
  // Both rows draw a button with the same text, so the loop keeps the last match, which belongs to
  // the second run.
  const DrawnItem* second_remove = nullptr;
  for (const auto& item : h.driver.drawn())
    if (item.text == "remove") second_remove = &item;
  ASSERT_NE(second_remove, nullptr);
  h.driver.click(second_remove->rect.GetCenter(), h.ui);
  h.frames(2);
  EXPECT_EQ(labels(), (std::vector<std::string>{"A"}));
  // Choice 7 no longer exists among seven quantities, so it moves to the last one, index 6.
  EXPECT_EQ(h.app.series_quantity, 6u);
  EXPECT_EQ(h.app.series_axis, 3u);

  h.click("Clear");
  EXPECT_TRUE(h.app.runs.empty());
  EXPECT_NE(h.find("Compare runs"), nullptr);
}

TEST_F(RunSeriesPage, CancelLeavesTheSeriesAsItWas) {
  pick("/runs/a.quarvel", project_with("A", "1250 C"));
  settle();
  // A million draws would take minutes: the page must stay drawable and the
  // Cancel button must stop it.
  pick("/runs/slow.quarvel", project_with("Slow", "1300 C", 1'000'000));
  // The worker takes the job up within moments.
  const DrawnItem* line = nullptr;
  // Polls for up to 2000 rounds of at least a millisecond each, drawing a frame every time, since
  // the progress line shows up once the worker has begun.
  for (int i = 0; i < 2000 && !line; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    h.frames(1);
    line = h.driver.find_containing("Calculating Slow from slow.quarvel");
  }
  ASSERT_NE(line, nullptr);
  h.click("Cancel");
  EXPECT_EQ(h.app.status, SERIES_CANCELLED);
  // Cancelling ends the job at once as far as the page is concerned; the settle() that follows
  // shows that no late result slips into the series.
  EXPECT_FALSE(h.app.series_evaluation.busy());
  settle();
  EXPECT_EQ(labels(), (std::vector<std::string>{"A"}));
  EXPECT_EQ(h.find("Cancel"), nullptr);

  // The worker takes the next file as usual.
  pick("/runs/b.quarvel", project_with("B", "1300 C"));
  settle();
  EXPECT_EQ(labels(), (std::vector<std::string>{"A", "B"}));
}

TEST_F(RunSeriesPage, ChartNotesChoicesAndExport) {
  pick("/runs/a.quarvel", project_with("A", "1250 C"));
  // This text holds no number, so the run has a place in table order but none on the temperature
  // axis chosen later.
  pick("/runs/b.quarvel", project_with("B", "no number"));
  settle();
  // Both runs have a value and a Monte Carlo interval of the Fe deficit.
  EXPECT_NE(h.find("Error bars: Monte Carlo intervals of each run, thick 68 %, thin 95 %."), nullptr);
  EXPECT_EQ(h.driver.find_containing("runs are not plotted"), nullptr);
  EXPECT_NE(h.find("Fe deficit (%)", "combo"), nullptr);
  EXPECT_NE(h.find("Order in the table", "combo"), nullptr);

  // A combo is found by the text it shows, which is its present choice, so this line depends on
  // the axis not having been changed before.
  h.click("Order in the table", "combo");
  // The literal is split because C is a hex digit: written together, \xB0C would be read as one
  // escape.
  h.click("Temperature (\xC2\xB0" "C)", "row");
  EXPECT_EQ(h.app.series_axis, 1u);
  EXPECT_NE(h.find("1 of 2 runs are not plotted: no number in that run detail, or no value."), nullptr);

  h.click("Fe deficit (%)", "combo");
  h.click("RMSE (wt.%)", "row");
  EXPECT_EQ(h.app.series_quantity, 3u);
  // The RMSE has no Monte Carlo interval, so the note on error bars goes away with the Fe deficit.
  EXPECT_EQ(h.find("Error bars: Monte Carlo intervals of each run, thick 68 %, thin 95 %."), nullptr);

  EXPECT_NE(h.find("Save PNG (300 dpi)", "link"), nullptr);
  EXPECT_EQ(h.find("Save chart data"), nullptr);
  // The saved figure is the chart as shown, its points in the orange of the theme in use.
  for (bool dark : {true, false}) {
    h.app.dark_mode = dark;
    h.frames(2);
    const std::string path = (h.temp.path / (dark ? "dark.svg" : "light.svg")).string();
    h.fake->save_answers.push_back(path);
    h.click("Save SVG", "link");
    EXPECT_EQ(h.app.status, "run_series.svg saved.");
    const auto quantities = series_quantities(h.app.runs);
    // Quantity 3 and the temperature axis are the choices clicked above; the expected figure has
    // to be built from the same two.
    const SeriesChartData data = series_chart_data(h.app.runs, quantities[3], SeriesAxis::Temperature);
    EXPECT_EQ(read_file(path), series_figure_svg(SeriesAxis::Temperature, "RMSE (wt.%)", {"A", "B"},
                                                 dark ? Rgb{255, 159, 10} : Rgb{224, 120, 0}, data));
  }
}

TEST_F(RunSeriesPage, TheSameFileAtStartAndInTheWindowGivesTheSameTable) {
  std::vector<SeriesRun> runs;
  runs.push_back(make_series_run("/runs/a.quarvel", project_with("A", "1250 C")));
  // No name, a temperature in kelvin and 60 draws instead of 40: details the series file has to
  // carry for the tables to agree.
  runs.push_back(make_series_run("/runs/b.quarvel", project_with("", "1523 K", 60)));
  // The capitals in the extension check that the start argument is recognised whatever its case.
  const std::string path = (h.temp.path / "Runs.QUARVEL-SERIES").string();
  quarvel::testing::write_file(path, series_file_json(runs));

  // A second app takes the file as a start argument while the harness app gets it as a pick; both
  // must end with the same runs and status.
  App at_start = default_app();
  at_start.platform = h.fake;
  open_start_argument(at_start, {"quarvel", path});
  finish_series_evaluation(at_start);
  h.app.files.send(FilePick{path, FileKind::Series, file_bytes(path)});
  h.frames(1);
  settle();
  ASSERT_EQ(h.app.runs.size(), 2u);
  EXPECT_EQ(h.app.status, at_start.status);
  EXPECT_EQ(series_table_csv(h.app.runs, series_quantities(h.app.runs)),
            series_table_csv(at_start.runs, series_quantities(at_start.runs)));
  // The table from the file also has to equal the one from the runs calculated directly, so
  // writing, reading and calculating again may not shift a printed value.
  EXPECT_EQ(series_table_csv(h.app.runs, series_quantities(h.app.runs)),
            series_table_csv(runs, series_quantities(runs)));
}

TEST(RunSeriesProgress, SaysWhichRunIsCalculated) {
  // The progress values are the run's label, its number, the number of runs in the file, the file
  // name and the files waiting. "Run 2 of 5" appears when the file has several runs, and the file
  // name is left out when it equals the label.
  struct Case { SeriesProgress progress; std::string text; };
  const Case cases[] = {
      {{"T1450", 1, 1, "T1450.quarvel", 0}, "Calculating T1450 from T1450.quarvel, Monte Carlo draws included."},
      {{"open project", 1, 1, "open project", 0}, "Calculating open project, Monte Carlo draws included."},
      {{"B", 2, 5, "runs.quarvel-series", 1},
       "Calculating B, run 2 of 5 from runs.quarvel-series, Monte Carlo draws included. One more file waits."},
      {{"B", 1, 1, "b.json", 3}, "Calculating B from b.json, Monte Carlo draws included. 3 more files wait."},
  };
  for (const auto& c : cases) EXPECT_EQ(series_progress_text(c.progress), c.text);
}

}  // namespace
}  // namespace quarvel
