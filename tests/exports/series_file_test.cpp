/*
 * Checks how run series are written to text, read back and merged into a list of runs.
 * series_file_json writes the series, read_series_file parses that form strictly, and
 * load_series_file decides what an opened file means for the list. A valid series replaces the
 * list, a single project file is appended to it, and a file that is neither leaves it alone and
 * reports the project reader's error.
 */
#include "exports/series_file.h"

#include <gtest/gtest.h>

#include "core/balance/mass_balance_fixtures.h"
#include "document/doc_json.h"

namespace quarvel {
namespace {

using testing_fixtures::example_project;

// Wraps the project in a Doc, because a project file holds a whole document and not a bare
// project.
std::string project_file(const Project& project) {
  Doc doc;
  doc.project = project;
  return doc_to_json_pretty(doc);
}

// The first run takes its label from the run id, the second from its file name because its id is
// blank. The quotes in the second name test JSON escaping, and the two paths use different
// separators. Seed 7 gives the bad-run test a short number to edit.
std::vector<SeriesRun> two_runs() {
  Project named = example_project();
  named.meta.run_id = "T-1";
  Project unnamed = example_project();
  unnamed.meta.run_id = "";
  unnamed.meta.temperature = "1450 \xC2\xB0" "C";
  unnamed.seed = 7;
  std::vector<SeriesRun> runs;
  runs.push_back(make_series_run("data/runs/A.json", named));
  runs.push_back(make_series_run("data\\runs\\B \"x\".quarvel", unnamed));
  return runs;
}

// Searching backwards from position 0 can only match at the very start, so the rest of the text is
// not scanned.
bool starts_with(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

TEST(SeriesFile, EmptySeriesText) {
  EXPECT_EQ(series_file_json({}), "{\n  \"quarvel_series\": 1,\n  \"runs\": []\n}");
}

TEST(SeriesFile, WritesAndReadsBackTheSameRuns) {
  const std::vector<SeriesRun> runs = two_runs();
  const std::string text = series_file_json(runs);
  EXPECT_TRUE(starts_with(text, "{\n  \"quarvel_series\": 1,\n  \"runs\": [\n    [\n      \"A.json\",\n      {\n"
                                "        \"software\": "))
      << text.substr(0, 200);
  // A run is written as a pair, file name first and project second. The directory part of the path
  // is already gone.
  EXPECT_NE(text.find("\n    ],\n    [\n      \"B \\\"x\\\".quarvel\",\n      {\n"), std::string::npos);
  const std::string end = "\n      }\n    ]\n  ]\n}";
  EXPECT_TRUE(text.size() > end.size() && text.substr(text.size() - end.size()) == end) << text.substr(text.size() - 40);

  // The list starts with an unrelated run, so a final size of 2 proves that opening a series
  // replaces the list and does not append to it.
  std::vector<SeriesRun> loaded(1, make_series_run("old.quarvel", example_project()));
  const SeriesLoad outcome = load_series_file(loaded, "/home/me/runs.quarvel-series", text);
  EXPECT_EQ(outcome.status, "Opened the run series runs.quarvel-series (2 runs).");
  EXPECT_TRUE(outcome.show_run_series);
  ASSERT_EQ(loaded.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(loaded[i].file, runs[i].file);
    EXPECT_EQ(loaded[i].label, runs[i].label);
    EXPECT_EQ(loaded[i].project, runs[i].project);
    // The pair has no place for a label or a result, so equal labels and status texts show that
    // both are worked out again from the file name and project.
    EXPECT_EQ(run_status_text(loaded[i]), run_status_text(runs[i]));
  }
  EXPECT_EQ(loaded[0].label, "T-1");
  EXPECT_EQ(loaded[1].label, "B \"x\"");
  // Writing the loaded runs again must give the same bytes, so a read and write cycle neither
  // loses nor reorders anything.
  EXPECT_EQ(series_file_json(loaded), text);
}

TEST(SeriesFile, AcceptedForms) {
  struct Case { std::string text; std::size_t runs; };
  // The version may be any 32-bit unsigned number, members may come in any order, unknown members
  // are skipped and white space may follow the end. The last case is the positional form, an array
  // holding the version and then the runs.
  const Case cases[] = {
      {"{\"quarvel_series\":7,\"runs\":[]}", 0},
      {"{\"runs\":[],\"quarvel_series\":4294967295}", 0},
      {"{\"note\":{\"x\":[1,2]},\"quarvel_series\":1,\"runs\":[]} \n\t", 0},
      {"[1,[]]", 0},
  };
  for (const auto& c : cases) {
    auto file = read_series_file(c.text);
    ASSERT_TRUE(file.ok()) << c.text << ": " << file.error();
    EXPECT_EQ(file->runs.size(), c.runs);
  }
  EXPECT_EQ(read_series_file("{\"quarvel_series\":7,\"runs\":[]}")->quarvel_series, 7u);
}

TEST(SeriesFile, RefusedForms) {
  // Both members are required and may appear once. 4294967296 is one more than the largest version
  // accepted above. A run or a positional series with one or three elements is refused, as is
  // other text after the end.
  const char* texts[] = {
      "{\"quarvel_series\":1}",
      "{\"runs\":[]}",
      "{\"quarvel_series\":1,\"runs\":[],\"runs\":[]}",
      "{\"quarvel_series\":4294967296,\"runs\":[]}",
      "{\"quarvel_series\":-1,\"runs\":[]}",
      "{\"quarvel_series\":1,\"runs\":[[\"a.json\"]]}",
      "{\"quarvel_series\":1,\"runs\":[[\"a.json\",{},3]]}",
      "{\"quarvel_series\":1,\"runs\":[]} x",
      "[1]",
      "[1,[],2]",
      "",
  };
  for (const char* text : texts) EXPECT_FALSE(read_series_file(text).ok()) << text;
}

TEST(SeriesFile, OneBadRunMakesItNoSeriesAndNoProject) {
  std::vector<SeriesRun> runs = two_runs();
  std::string text = series_file_json(runs);
  // Break the second run's project: its seed becomes a text.
  const std::size_t seed = text.rfind("\"seed\": ");
  ASSERT_NE(seed, std::string::npos);
  // The search from the end finds the second run's seed, and 8 is the length of the key with its
  // colon and space. The opening quote and x go in front of the number and the closing quote
  // before the next comma or line end, so 7 becomes "x7" and the text remains valid JSON.
  text.insert(seed + 8, "\"x");
  text.insert(text.find_first_of(",\n", seed + 10), "\"");

  const SeriesLoad outcome = load_series_file(runs, "runs.quarvel-series", text);
  // Once the series reader refuses the text it is tried as a project, so the status carries the
  // project wording even for a series file name. The good first run is not loaded on its own.
  EXPECT_TRUE(starts_with(outcome.status, "runs.quarvel-series is not a project file: ")) << outcome.status;
  EXPECT_FALSE(outcome.show_run_series);
  EXPECT_EQ(runs.size(), 2u);
}

TEST(SeriesFile, ProjectFilesJoinTheSeries) {
  std::vector<SeriesRun> runs;
  Project project = example_project();
  project.meta.run_id = "";
  const std::string bytes = project_file(project);
  // The same file is loaded twice on purpose: duplicates are kept as separate runs, and the status
  // gives the count after the addition.
  for (int i = 1; i <= 2; ++i) {
    const SeriesLoad outcome = load_series_file(runs, "C:\\runs\\T1450.quarvel", bytes);
    EXPECT_EQ(outcome.status, "Added T1450.quarvel to the run series (" + std::to_string(i) + " runs).");
    EXPECT_TRUE(outcome.show_run_series);
  }
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[1].label, "T1450");
  EXPECT_EQ(runs[1].file, "T1450.quarvel");
  EXPECT_EQ(runs[0].project, runs[1].project);
  EXPECT_EQ(runs[1].project, project);
}

TEST(SeriesFile, NeitherSeriesNorProject) {
  std::vector<SeriesRun> runs(1, make_series_run("a.json", example_project()));
  const SeriesLoad outcome = load_series_file(runs, "dir/notes.txt", "not json at all");
  EXPECT_TRUE(starts_with(outcome.status, "notes.txt is not a project file: ")) << outcome.status;
  // The status passes on the position reported by the JSON parser, which lets a user find the
  // broken spot.
  EXPECT_NE(outcome.status.find(" at line 1 column "), std::string::npos) << outcome.status;
  EXPECT_FALSE(outcome.show_run_series);
  EXPECT_EQ(runs.size(), 1u);

  // A well-formed object that is neither: the project reader's message about the missing member.
  const SeriesLoad missing = load_series_file(runs, "s.quarvel-series", "{\"quarvel_series\":1}");
  EXPECT_NE(missing.status.find("project"), std::string::npos) << missing.status;
}

TEST(SeriesFile, AnEmptySeriesEmptiesTheList) {
  std::vector<SeriesRun> runs(1, make_series_run("a.json", example_project()));
  // An empty series is a valid file and not a failure: it clears the list and still asks for the
  // series to be shown.
  const SeriesLoad outcome = load_series_file(runs, "empty.quarvel-series", "{\"quarvel_series\":1,\"runs\":[]}");
  EXPECT_EQ(outcome.status, "Opened the run series empty.quarvel-series (0 runs).");
  EXPECT_TRUE(outcome.show_run_series);
  EXPECT_TRUE(runs.empty());
}

}  // namespace
}  // namespace quarvel
