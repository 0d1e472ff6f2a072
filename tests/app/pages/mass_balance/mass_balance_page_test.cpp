// The Mass balance page driven frame by frame through the whole window, on a
// display tall enough to show every section without scrolling.
#include <GLFW/glfw3.h>

#include "app/pages/mass_balance/mass_balance_logic.h"
#include "app/project/calculate.h"
#include "app/project/examples.h"
#include "app/widgets/plot.h"
#include "app/widgets/theme.h"
#include "core/balance/report.h"
#include "core/text.h"
#include "document/doc_json.h"
#include "document/project_json.h"
#include "exports/text_table.h"
#include "platform/image_decode.h"
#include "app/app_test_support.h"

namespace quarvel {
namespace {

using testing::AppHarness;

// Must equal the drawn notice word for word. If the page's wording changed and this did not, the
// checks that no notice is shown would pass without testing anything.
constexpr const char* STALE = "Inputs changed since these results were calculated: press Calculate again.";

struct PageHarness : AppHarness {
  PageHarness() : AppHarness(ImVec2(1280, 4200)) {}
  // The project in the form the application keeps in calc_json after a calculation. The two texts
  // are equal exactly when the results belong to the present inputs.
  std::string project_json() const { return project_to_json(app.doc.project); }
  bool stale_shown() const { return find(STALE) != nullptr; }
  // Every drawn item with this text and kind, top to bottom.
  std::vector<const DrawnItem*> all(std::string_view text, std::string_view kind = "") const {
    // Pointers into the driver's own list and not copies, so they are good only as long as that
    // list is left unchanged.
    std::vector<const DrawnItem*> items;
    for (const auto& item : driver.drawn())
      if (item.text == text && (kind.empty() || item.kind == kind)) items.push_back(&item);
    return items;
  }
  void click_at(ImVec2 at) {
    driver.click(at, ui);
    // Lets the page act on the click and be drawn again before a check reads the drawn items.
    frames(2);
  }
  // Double-clicks a number field, types into it and leaves it with Enter.
  void type_into(std::string_view id, const std::string& text) {
    const DrawnItem* field = find(id, "number");
    // A fatal assertion leaves this helper but not the test that called it, so the test carries on
    // after such a failure.
    ASSERT_NE(field, nullptr) << id;
    driver.move_mouse(field->rect.GetCenter());
    frames(3, 0.2);  // long enough after any earlier click not to pair with it
    // Each press and each release gets a frame of its own, because the user interface compares the
    // button between frames and would miss a press that was undone within one.
    for (int i = 0; i < 2; ++i) {
      driver.mouse_down(true);
      frames(1);
      driver.mouse_down(false);
      frames(1);
    }
    // Opening the field by double click selects its content, so one Backspace empties it and the
    // typed text replaces the old number instead of being added to it.
    driver.tap_key(GLFW_KEY_BACKSPACE);
    frames(1);
    driver.type_text(text);
    frames(1);
    driver.tap_key(GLFW_KEY_ENTER);
    frames(2);
  }
  void open_fit_settings() {
    // The section header sits right above the row of action buttons.
    const DrawnItem* calculate = find("Calculate", "button");
    ASSERT_NE(calculate, nullptr);
    // The header has no drawn item to look up here, so its place is worked out from the button
    // below: up by the gap between items and a further 14 pixels, and 30 pixels in from the left
    // edge.
    click_at(ImVec2(calculate->rect.Min.x + 30.0f, calculate->rect.Min.y - ImGui::GetStyle().ItemSpacing.y - 14.0f));
    // This label is drawn only while the section is open, so finding it proves that the click hit
    // the header.
    ASSERT_NE(find("Scale (wt.%)"), nullptr) << "Fit settings did not open";
  }
};

Doc five_phase_doc(std::uint64_t draws) {
  const std::string text =
      testing::read_file(std::string(QUARVEL_TEST_DATA_DIR) + "/projects/five_phase_mc.quarvel");
  auto doc = doc_from_json_str(text);
  // A fatal assertion cannot be used in a function that returns a value, so a file that fails to
  // load is reported here without stopping.
  EXPECT_TRUE(doc.ok());
  // Replaces the count stored in the file, so that each test decides how many draws it pays for.
  doc->project.draws = draws;
  return std::move(*doc);
}

// Puts the document in place without calculating it. A test that needs Monte Carlo results has to
// press the button itself.
void open_five_phase(PageHarness& h, std::uint64_t draws) {
  h.app.doc = five_phase_doc(draws);
  h.app.page = Page::MassBalance;
  h.frames(2);
}

TEST(MassBalancePage, NewProjectShowsNoResultsYetAndCalculateFillsThePage) {
  PageHarness h;
  h.app.page = Page::MassBalance;
  h.app.auto_recalc = true;  // needs one calculation by hand first
  h.frames(3);
  EXPECT_NE(h.find("Press Calculate once the phases and the starting composition are entered."), nullptr);
  EXPECT_FALSE(h.stale_shown());
  // Automatic recalculation is on and three frames have passed, yet there is still no result: it
  // only renews a calculation that was made before.
  EXPECT_FALSE(h.app.result);
  EXPECT_EQ(h.find("Save report (CSV)", "button"), nullptr);
  EXPECT_NE(h.find("Calculate with Monte Carlo", "button"), nullptr);

  load_synthetic_example(h.app);
  // Loading the example also calculates it. The result is thrown away so that the button has to
  // produce the one checked below, while the status line of the example stays.
  h.app.result.reset();
  h.frames(2);
  h.click("Calculate", "button");
  ASSERT_TRUE(h.app.result);
  const DrawnItem* deficit = h.find("23.3 %");
  ASSERT_NE(deficit, nullptr);
  EXPECT_EQ(deficit->colour, palette().orange);
  EXPECT_EQ(deficit->family, FontFamily::Bold);
  EXPECT_EQ(deficit->size, 27.0f);
  for (const char* title : {"Apparent Fe deficit", "Sum of yields", "Fit RMSE", "Fit (Wet_MB)", "Retained phase modes",
                            "Comparison of fits", "Oxide residuals of Wet_MB", "62.5 wt.%", "37.5 wt.%"})
    EXPECT_NE(h.find(title), nullptr) << title;
  for (const char* button : {"Save report (CSV)", "Save workbook (Excel)", "Copy summary (Markdown)", "Copy summary (LaTeX)"})
    EXPECT_NE(h.find(button, "button"), nullptr) << button;
  // Calculate changes neither the status line nor the page.
  EXPECT_EQ(h.app.page, Page::MassBalance);
  EXPECT_EQ(h.app.status, "Synthetic example calculated. Expected: yields 0.60 and 0.36, Fe deficit 23.26 %.");
}

TEST(MassBalancePage, StaleNoticeFollowsTheProjectAndGoesWhenAnEditIsUndone) {
  PageHarness h;
  load_synthetic_example(h.app);
  h.frames(2);
  EXPECT_FALSE(h.stale_shown());
  // Written straight into the project, without going through a field, so the page can notice it
  // only by comparing the inputs.
  h.app.doc.project.phases[1].phase.comp[SIO2] = 41.0;
  h.frames(2);
  const DrawnItem* notice = h.find(STALE);
  ASSERT_NE(notice, nullptr);
  EXPECT_EQ(notice->colour, warning_text_colour());
  // Putting the old value back is enough to remove the notice. It depends on what the project
  // contains, not on whether it was touched.
  h.app.doc.project.phases[1].phase.comp[SIO2] = 40.0;
  h.frames(2);
  EXPECT_FALSE(h.stale_shown());
  // Analyses are not calculation inputs.
  h.app.doc.spots.push_back(SpotRow{});
  h.frames(2);
  EXPECT_FALSE(h.stale_shown());

  // Another fit for restoration: stale, and the headline follows the stored Dry fit.
  h.app.doc.project.source = FitKind::Dry;
  h.frames(2);
  EXPECT_TRUE(h.stale_shown());
  EXPECT_NE(h.find("Fit (Dry_MB)"), nullptr);
  EXPECT_NE(h.find("Oxide residuals of Dry_MB"), nullptr);
  // The restoration stays labelled with the fit it was made on until the next calculation.
  EXPECT_NE(h.find("Fe restoration from Wet_MB (conditional sensitivity model)"), nullptr);
  h.click("Calculate", "button");
  EXPECT_NE(h.find("Fe restoration from Dry_MB (conditional sensitivity model)"), nullptr);
}

TEST(MassBalancePage, AutomaticRecalculationWaitsForThePointerRelease) {
  PageHarness h;
  load_synthetic_example(h.app);
  h.app.auto_recalc = true;
  h.frames(2);
  h.driver.move_mouse(ImVec2(1200, 4100));
  h.driver.mouse_down(true);
  h.frames(1);
  h.app.doc.project.phases[1].phase.comp[SIO2] = 41.0;  // as a drag would, while the button is held
  h.frames(3);
  // Three frames with the button held, and calc_json still describes the project as it was before
  // the edit.
  EXPECT_NE(h.app.calc_json, h.project_json());
  EXPECT_TRUE(h.stale_shown());
  h.driver.mouse_down(false);
  // A single frame after the release is enough, and the notice is gone in that same frame.
  h.frames(1);
  EXPECT_EQ(h.app.calc_json, h.project_json());
  EXPECT_FALSE(h.stale_shown());
}

TEST(MassBalancePage, AutomaticRecalculationWaitsUntilTheFieldLosesFocus) {
  PageHarness h;
  load_synthetic_example(h.app);
  h.app.auto_recalc = true;
  h.frames(2);
  h.open_fit_settings();
  const DrawnItem* seed = h.find("##seed", "number");
  ASSERT_NE(seed, nullptr);
  // A double click turns the drag field into a text field.
  const ImVec2 at = seed->rect.GetCenter();
  h.driver.move_mouse(at);
  h.frames(1);
  for (int i = 0; i < 2; ++i) {
    h.driver.mouse_down(true);
    h.frames(1);
    h.driver.mouse_down(false);
    h.frames(1);
  }
  // Shows that the field really takes text. Without the focus the typed digits would go nowhere
  // and the checks below would fail for the wrong reason.
  ASSERT_NE(keyboard_focus_id(), 0u);
  h.driver.tap_key(GLFW_KEY_BACKSPACE);
  h.frames(1);
  h.driver.type_text("77");
  h.frames(3);
  // The project already follows the typing while the calculation waits. Otherwise typing 77 would
  // first calculate with a seed of 7.
  EXPECT_EQ(h.app.doc.project.seed, 77u);
  EXPECT_NE(h.app.calc_json, h.project_json()) << "recalculated while typing";
  h.driver.tap_key(GLFW_KEY_ENTER);
  h.frames(3);
  EXPECT_EQ(keyboard_focus_id(), 0u);
  EXPECT_EQ(h.app.calc_json, h.project_json());
}

// Draws and seed outside the fields' ranges, as a project file may hold them:
// opening Fit settings must not edit the project; a typed negative number
// clamps to the field's minimum.
TEST(MassBalancePage, FitSettingsEditDrawsAndSeedOnlyWhenTyped) {
  // The field accepts 100 to 100000, so 0 and 5 lie below its range and 500000 above it. Merely
  // drawing the field must not pull such a value into the range.
  for (const std::uint64_t draws : {std::uint64_t{0}, std::uint64_t{5}, std::uint64_t{500'000}}) {
    PageHarness h;
    open_five_phase(h, draws);
    // Takes the document as it stands for the saved one, so any change made by drawing the
    // settings shows up as a difference and as unsaved work.
    h.app.saved_json = doc_to_json(h.app.doc);
    h.open_fit_settings();
    h.settle();
    EXPECT_EQ(h.app.doc.project.draws, draws);
    EXPECT_TRUE(doc_to_json(h.app.doc) == h.app.saved_json) << "viewing the settings edited the project";
    EXPECT_FALSE(h.app.dirty);
  }
  PageHarness h;
  open_five_phase(h, 2000);
  h.open_fit_settings();
  h.type_into("##draws", "-5");
  // Both values are unsigned. A negative entry has to be limited before it is stored, or it would
  // wrap round to an enormous number.
  EXPECT_EQ(h.app.doc.project.draws, 100u);
  h.type_into("##seed", "-1");
  EXPECT_EQ(h.app.doc.project.seed, 0u);
}

TEST(MassBalancePage, AutomaticRecalculationRepeatsMonteCarloAndKeepsThePair) {
  PageHarness h;
  open_five_phase(h, 200);
  h.click("Calculate with Monte Carlo", "button");
  // Three things can be absent here: any result, a successful one, and its Monte Carlo part. The
  // later lines read all three without checking again.
  ASSERT_TRUE(h.app.result && h.app.result->ok() && (*h.app.result)->monte_carlo);
  h.app.auto_recalc = true;
  // Not the default pair, so the check further down can tell a pair that was kept from one that
  // was reset.
  h.app.mc_pair = {3, 2};
  h.app.doc.project.seed = 5;
  h.frames(2);
  EXPECT_EQ(h.app.calc_json, h.project_json());
  EXPECT_TRUE((*h.app.result)->monte_carlo);
  // The stored seed is the new one, so the draws were made again rather than carried over from the
  // earlier result.
  EXPECT_EQ((*h.app.result)->monte_carlo->value().seed, 5u);
  EXPECT_EQ(h.app.mc_pair, (std::pair<std::size_t, std::size_t>{3, 2}));
  // A calculation by the button starts again from the first two phases, without Monte Carlo.
  h.click("Calculate", "button");
  EXPECT_EQ(h.app.mc_pair, (std::pair<std::size_t, std::size_t>{0, 1}));
  EXPECT_FALSE((*h.app.result)->monte_carlo);

  // Edits on another page wait until this page is drawn, and are calculated before the notice.
  h.app.page = Page::Charge;
  h.frames(1);
  h.app.doc.project.cipw_fe3 = 0.1;
  h.frames(2);
  EXPECT_NE(h.app.calc_json, h.project_json());
  h.app.page = Page::MassBalance;
  // One frame has to be enough: the page calculates before it decides whether to draw the notice,
  // so the notice does not flash up for a frame.
  h.frames(1);
  EXPECT_EQ(h.app.calc_json, h.project_json());
  EXPECT_FALSE(h.stale_shown());
}

TEST(MassBalancePage, NothingToFitCardsLeadToTheMissingStep) {
  PageHarness h;
  load_synthetic_example(h.app);
  for (PhaseEntry& e : h.app.doc.project.phases) e.phase.active = false;
  h.frames(1);
  h.click("Calculate", "button");
  EXPECT_NE(h.find("Nothing to fit yet"), nullptr);
  // With nothing fitted the page offers neither the files nor the comparison, and the card stands
  // in their place.
  EXPECT_EQ(h.find("Save report (CSV)", "button"), nullptr);
  EXPECT_EQ(h.find("Comparison of fits"), nullptr);
  h.click("Go to Analyses", "button");
  EXPECT_EQ(h.app.page, Page::Analyses);

  h.app.page = Page::MassBalance;
  // The phases are made active again first, since missing phases take precedence over a missing
  // composition and would bring up the other card.
  for (PhaseEntry& e : h.app.doc.project.phases) e.phase.active = true;
  h.app.doc.project.charge.materials[0].comp = Composition{};
  h.frames(1);
  h.click("Calculate", "button");
  // A failed calculation is kept as a result that holds an error, and the card shows that error as
  // it is.
  EXPECT_NE(h.find(h.app.result->error()), nullptr);
  EXPECT_EQ(h.app.result->error(), "Starting material A: enter the composition");
  h.click("Go to Charge", "button");
  EXPECT_EQ(h.app.page, Page::Charge);
}

TEST(MassBalancePage, CopySummaryPutsExactMarkdownAndLatexOnTheClipboard) {
  PageHarness h;
  load_synthetic_example(h.app);
  h.frames(2);
  h.click("Copy summary (Markdown)", "button");
  // Compared in full, since the text is pasted into other programs. Rows without a mode keep an
  // empty last cell, so each row has three columns.
  EXPECT_EQ(h.fake->clipboard,
            "| Phase | Yield (g/g) | Mode (wt.%) |\n"
            "| --- | --- | --- |\n"
            "| Melt | 0.600 | 62.5 |\n"
            "| Olivine | 0.360 | 37.5 |\n"
            "| Sum of yields | 0.960 |  |\n"
            "| RMSE (wt.%) | 0.000 |  |\n"
            "| Fe deficit (% of initial Fe) | 23.3 |  |\n"
            "| Fit | Wet_MB |  |\n");
  EXPECT_EQ(h.app.status, "Summary table copied to the clipboard.");
  h.click("Copy summary (LaTeX)", "button");
  // The same table with the characters that LaTeX treats specially escaped: the per cent signs and
  // the underscore in Wet_MB.
  EXPECT_EQ(h.fake->clipboard,
            "\\begin{tabular}{lcc}\n"
            "\\toprule\n"
            "Phase & Yield (g/g) & Mode (wt.\\%) \\\\\n"
            "\\midrule\n"
            "Melt & 0.600 & 62.5 \\\\\n"
            "Olivine & 0.360 & 37.5 \\\\\n"
            "Sum of yields & 0.960 &  \\\\\n"
            "RMSE (wt.\\%) & 0.000 &  \\\\\n"
            "Fe deficit (\\% of initial Fe) & 23.3 &  \\\\\n"
            "Fit & Wet\\_MB &  \\\\\n"
            "\\bottomrule\n"
            "\\end{tabular}\n");
  // The pointer still rests on the button after the click, so its hover text is among the drawn
  // items.
  EXPECT_NE(h.find("Yields, modes, sum of yields, RMSE and Fe deficit of the fit that feeds restoration, ready to "
                   "paste into a manuscript.",
                   "hover"),
            nullptr);

  // The fit that feeds the headline failed: nothing is copied, and the status says why.
  Evaluation evaluation = **h.app.result;
  evaluation.fits[0].second = FitResult(Error{"No feasible non-negative solution"});
  h.app.result = ProjectEvaluation(evaluation);
  // A marker text: if it is still there after the click, the clipboard was not written at all, not
  // even with an empty table.
  h.fake->clipboard = "kept";
  h.frames(2);
  EXPECT_EQ(h.find("Fit (Wet_MB)"), nullptr) << "no headline for a failed source fit";
  h.click("Copy summary (Markdown)", "button");
  EXPECT_EQ(h.fake->clipboard, "kept");
  EXPECT_EQ(h.app.status, "Nothing copied: the Wet_MB fit has no result, so there is no summary to copy.");
}

TEST(MassBalancePage, CopiedIntervalsComeFromTheMonteCarloOfTheSameFit) {
  PageHarness h;
  open_five_phase(h, 200);
  h.click("Calculate with Monte Carlo", "button");
  // Refers into the stored result, so it must not be used once another calculation has replaced
  // that result.
  const McResult& mc = (*h.app.result)->monte_carlo->value();
  h.click("Copy summary (Markdown)", "button");
  const std::string with = h.fake->clipboard;
  EXPECT_EQ(with.rfind("| Phase | Yield (g/g) | Mode (wt.%; 68 % interval) |\n", 0), 0u);
  // Builds the expected cell from the draws themselves instead of a fixed text: the 16th and 84th
  // percentiles of the first phase, in per cent with one decimal.
  const std::string melt_interval =
      " (" + fmt_fixed(100.0 * mc.modes[0].p16, 1) + " to " + fmt_fixed(100.0 * mc.modes[0].p84, 1) + ") |\n";
  EXPECT_NE(with.find(melt_interval), std::string::npos) << with;
  // Another fit chosen since: its numbers, without the intervals of the Dry fit.
  h.app.doc.project.source = FitKind::Wet;
  h.frames(2);
  h.click("Copy summary (Markdown)", "button");
  EXPECT_EQ(h.fake->clipboard.rfind("| Phase | Yield (g/g) | Mode (wt.%) |\n", 0), 0u);
  // No other part of the table contains " to ", so this shows that not a single interval was left
  // behind.
  EXPECT_EQ(h.fake->clipboard.find(" to "), std::string::npos);
  EXPECT_NE(h.fake->clipboard.find("| Fit | Wet_MB |  |"), std::string::npos);
}

TEST(MassBalancePage, ResidualChartClickSelectsTheOxideUnderIt) {
  PageHarness h;
  load_synthetic_example(h.app);
  h.frames(2);
  // The mapping from values to pixels that the chart used when it was last drawn, so the page must
  // have been drawn before this call.
  auto transform = last_plot_transform("residual chart");
  ASSERT_TRUE(transform);
  const float y = transform->area.GetCenter().y;
  struct Case {
    double x;
    std::optional<std::string> oxide;
  };
  // Twelve bars, SiO2 to Other, at 0 to 11. The pointer sits on whole points:
  // each click lands at or just right of its value.
  const Case cases[] = {{-0.4, "SiO2"}, {2.5, "Cr2O3"}, {2.4, "Al2O3"}, {-0.6, std::nullopt}, {4.0, "FeOT"}};
  for (const Case& c : cases) {
    h.click_at(ImVec2(std::ceil(transform->x_to_screen(c.x)), y));
    EXPECT_EQ(h.app.residual_oxide, c.oxide) << c.x;
  }
  // FeOT, selected last: its contributions, and the way to the Analyses chart as FeO.
  EXPECT_NE(h.find("FeOT: contribution of each phase"), nullptr);
  EXPECT_NE(h.find("FeOT in the phase (wt.%)"), nullptr);
  EXPECT_NE(h.find("-4.000"), nullptr);
  h.click("close", "link");
  EXPECT_FALSE(h.app.residual_oxide);
  // The selection was just closed, so FeOT has to be chosen again before its link exists.
  h.click_at(ImVec2(std::round(transform->x_to_screen(4.1)), y));
  h.click("Show on the Analyses chart", "link");
  EXPECT_EQ(h.app.page, Page::Analyses);
  EXPECT_TRUE(h.app.show_chart);
  EXPECT_EQ(h.app.chart_y, "FeO");
}

// The picture decoder takes bytes, while the test helper reads a file as a string.
std::vector<std::uint8_t> file_bytes(const std::string& path) {
  const std::string text = testing::read_file(path);
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

TEST(MassBalancePage, ChartExportsWriteTheFigureAndItsPicture) {
  PageHarness h;
  load_synthetic_example(h.app);
  h.frames(2);
  const Palette p = palette();
  const Rgb orange{p.orange.r, p.orange.g, p.orange.b}, indigo{p.indigo.r, p.indigo.g, p.indigo.b};
  const FitRecord& fit = *successful_fit(*h.app.result, FitKind::Wet);
  const auto bars = residual_bars(fit);
  std::vector<std::string> names;
  for (const auto& bar : bars) names.push_back(bar.oxide);
  // Built with the same bars, project and palette colours as the page uses, so the saved file can
  // be compared with it character by character.
  const std::string figure = residuals_figure_svg(bars, h.app.doc.project, names, orange, indigo);

  EXPECT_EQ(h.find("Save chart data", "link"), nullptr) << "the residual chart has no chart data";
  const std::string svg_path = (h.temp.path / "residuals.svg").string();
  // The fake dialog answers with the queued path, so each save needs one answer queued before its
  // click.
  h.fake->save_answers.push_back(svg_path);
  h.click("Save SVG", "link");
  EXPECT_EQ(testing::read_file(svg_path), figure);
  // The status names the file the page suggested, not the path that was chosen: the file written
  // here is called residuals.svg.
  EXPECT_EQ(h.app.status, "oxide_residuals.svg saved.");
  EXPECT_EQ(h.fake->dialog_log.back().find("oxide_residuals.svg") != std::string::npos, true);

  const std::string png_path = (h.temp.path / "residuals.png").string();
  h.fake->save_answers.push_back(png_path);
  h.click("Save PNG (300 dpi)", "link");
  auto picture = decode_image_bytes(file_bytes(png_path));
  ASSERT_TRUE(picture.ok()) << picture.error();
  // At 300 dpi a figure of 560 by 400 units is enlarged 300 / 96 = 3.125 times, which gives 1750
  // by 1250 pixels.
  EXPECT_EQ(picture->width, 1750u);
  EXPECT_EQ(picture->height, 1250u);
  EXPECT_EQ(h.fake->svg_scales_rendered.back(), 3.125f);

  // The Monte Carlo charts: two panels, and the draws as chart data.
  open_five_phase(h, 200);
  h.click("Calculate with Monte Carlo", "button");
  const McResult& mc = (*h.app.result)->monte_carlo->value();
  const Rgb teal{p.teal.r, p.teal.g, p.teal.b};
  const std::string mc_svg = h.temp.path.string() + "/mc.svg";
  h.fake->save_answers.push_back(mc_svg);
  h.click("Save SVG", "link");  // the last one on the page: under the Monte Carlo charts
  // The last two arguments are the pair of phases on the axes, here the first two, as after any
  // calculation by the button.
  EXPECT_EQ(testing::read_file(mc_svg), monte_carlo_figure_svg(mc, orange, teal, mc.phase_names.size(), 0, 1));
  const std::string mc_png = h.temp.path.string() + "/mc.png";
  h.fake->save_answers.push_back(mc_png);
  h.click("Save PNG (300 dpi)", "link");
  picture = decode_image_bytes(file_bytes(mc_png));
  ASSERT_TRUE(picture.ok());
  // Two panels side by side: 2 * 1750 = 3500 pixels wide at the same height.
  EXPECT_EQ(picture->width, 3500u);
  EXPECT_EQ(picture->height, 1250u);
  const std::string csv = h.temp.path.string() + "/mc.csv";
  h.fake->save_answers.push_back(csv);
  h.click("Save chart data", "link");
  EXPECT_EQ(testing::read_file(csv), monte_carlo_draws_csv(mc));
  EXPECT_EQ(h.app.status, "monte_carlo.csv saved.");
}

TEST(MassBalancePage, MonteCarloChartsNeedTenFeasibleDraws) {
  PageHarness h;
  open_five_phase(h, 200);
  h.click("Calculate with Monte Carlo", "button");
  EXPECT_NE(h.find("mc fe", "plot"), nullptr);
  EXPECT_NE(h.find("mc pair", "plot"), nullptr);
  EXPECT_NE(h.find("Monte Carlo uncertainty"), nullptr);
  // The same phase on both axes cannot stay: the next frame goes back to the first two.
  h.click("Olivine", "combo");
  // The box showing Olivine sets the second axis. Choosing Melt there would make the pair {0, 0},
  // which is corrected to {0, 1}.
  h.click("Melt", "row");
  EXPECT_EQ(h.app.mc_pair, (std::pair<std::size_t, std::size_t>{0, 1}));
  h.click("Olivine", "combo");
  h.click("Spinel", "row");
  EXPECT_EQ(h.app.mc_pair, (std::pair<std::size_t, std::size_t>{0, 4}));
  EXPECT_NE(h.find("Spinel", "axis title"), nullptr);
  // The two sides of the limit. Ten has to come first: each pass shortens the samples of the one
  // before, and going from nine up to ten would add a draw of zeros.
  for (std::size_t kept : {10u, 9u}) {
    Evaluation evaluation = **h.app.result;
    McResult& mc = evaluation.monte_carlo->value();
    mc.deficit_samples.resize(kept);
    // The samples of each phase are cut to the same length as those of the deficit, since one draw
    // supplies one value to each list.
    for (auto& modes : mc.mode_samples) modes.resize(kept);
    h.app.result = ProjectEvaluation(evaluation);
    h.frames(2);
    EXPECT_EQ(h.find("mc fe", "plot") != nullptr, kept == 10) << kept;
    EXPECT_EQ(h.find("Save chart data", "link") != nullptr, kept == 10) << kept;
  }
  // A failed Monte Carlo calculation: the heading and its text in the error colour.
  Evaluation evaluation = **h.app.result;
  evaluation.monte_carlo = Result<McResult>(Error{"Nothing to propagate: no phase has scatter."});
  h.app.result = ProjectEvaluation(evaluation);
  h.frames(2);
  const DrawnItem* failure = h.find("Nothing to propagate: no phase has scatter.");
  ASSERT_NE(failure, nullptr);
  EXPECT_EQ(failure->colour, error_text_colour());
  // The failure concerns the uncertainty alone, so the fits are still shown.
  EXPECT_NE(h.find("Comparison of fits"), nullptr);
}

TEST(MassBalancePage, SavingReportAndWorkbookSaysWhenTheResultsAreOlder) {
  PageHarness h;
  load_synthetic_example(h.app);
  h.frames(2);
  const std::string report = (h.temp.path / "report.csv").string();
  h.fake->save_answers.push_back(report);
  h.click("Save report (CSV)", "button");
  EXPECT_EQ(testing::read_file(report), report_csv(h.app.doc.project, *h.app.result));
  EXPECT_EQ(h.app.status, "Report saved.");

  // Changed after the calculation and not calculated again, so the workbook is written from
  // results older than the inputs.
  h.app.doc.project.phases[0].phase.comp[SIO2] = 61.0;
  h.frames(2);
  const std::string workbook = (h.temp.path / "book.xlsx").string();
  h.fake->save_answers.push_back(workbook);
  h.click("Save workbook (Excel)", "button");
  // An Excel workbook is a ZIP archive, and those begin with the letters PK.
  EXPECT_EQ(testing::read_file(workbook).substr(0, 2), "PK");
  EXPECT_EQ(h.app.status, saved_results_status("Workbook", true));

  // A cancelled dialog leaves the status line as it was.
  h.app.status = "before";
  // Both queued answers are used up by now, so the fake dialog has none left and acts as if it had
  // been cancelled.
  h.click("Save report (CSV)", "button");
  EXPECT_EQ(h.app.status, "before");
}

TEST(MassBalancePage, FitSettingsEditTheProjectInPlace) {
  PageHarness h;
  load_synthetic_example(h.app);
  h.frames(2);
  h.open_fit_settings();
  EXPECT_EQ(h.all("never fitted").size(), 2u);
  // FeOT has a scale to edit but no switch for the full fits.
  EXPECT_EQ(h.find("##full FeOT"), nullptr);
  EXPECT_NE(h.find("##scale FeOT", "number"), nullptr);
  // The example starts on the dry basis, so the click on "Wet" is a real change and the click on
  // "Dry" returns to the calculated inputs.
  ASSERT_TRUE(h.app.doc.project.spec.selected_dry);
  h.click("Wet");
  EXPECT_FALSE(h.app.doc.project.spec.selected_dry);
  EXPECT_TRUE(h.stale_shown());
  h.click("Dry");
  EXPECT_TRUE(h.app.doc.project.spec.selected_dry);
  EXPECT_FALSE(h.stale_shown());
  struct Typed {
    const char* text;
    std::uint64_t draws;
  };
  // Below the range, above it, and a fraction, which is cut off rather than rounded: 2500.7 gives
  // 2500 and not 2501.
  for (const Typed& t : {Typed{"5", 100}, Typed{"500000", 100000}, Typed{"2500.7", 2500}}) {
    h.type_into("##draws", t.text);
    EXPECT_EQ(h.app.doc.project.draws, t.draws) << t.text;
  }
  h.type_into("##fe3", "3");
  // The limit stays under 1 because K_D is divided by one minus this ratio.
  EXPECT_EQ(h.app.doc.project.cipw_fe3, 0.99);
  h.type_into("##tolerance", "-1");
  EXPECT_EQ(h.app.doc.project.joint_tol, 0.0);
  // The box shows the present source fit, so it is found by that name. The list it opens leaves
  // out the closed fit that includes iron.
  h.click("Wet_MB", "combo");
  EXPECT_NE(h.find("Selected_norm", "row"), nullptr);
  EXPECT_EQ(h.find("Closed, Fe included", "row"), nullptr);
  h.click("Dry_MB", "row");
  EXPECT_EQ(h.app.doc.project.source, FitKind::Dry);
  EXPECT_NE(h.find("Recalculate when the inputs change", "checkbox"), nullptr);
  h.click("Recalculate when the inputs change", "checkbox");
  EXPECT_TRUE(h.app.auto_recalc);
}

}  // namespace
}  // namespace quarvel
