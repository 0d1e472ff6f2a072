// The Mass balance page frame: fit settings, actions, the automatic
// recalculation, the stand-in cards, the headline and the CIPW sections.
#include "app/pages/mass_balance/mass_balance_page.h"

#include <algorithm>

#include "app/pages/mass_balance/mass_balance_logic.h"
#include "app/pages/page_widgets.h"
#include "app/project/calculate.h"
#include "app/project/file_dialogs.h"
#include "app/widgets/widgets.h"
#include "core/balance/report.h"
#include "core/text.h"
#include "exports/workbook.h"

namespace quarvel {
namespace {

// The wrap width of zero turns wrapping off, so the result is the unwrapped size. The measured
// size depends on both family and size, so callers must pass the same pair here as to text_at or
// centring and tile sizes drift.
ImVec2 text_size(FontFamily family, float size, const std::string& text) {
  return font(family, size)->CalcTextSizeA(size, FLT_MAX, 0.0f, text.c_str(), text.c_str() + text.size());
}

// Paints straight into the draw list and leaves the layout cursor alone, so a caller must reserve
// the space itself, as the functions below do with ImGui::Dummy. The drawn text is also recorded
// with its bounding box, since text painted this way is not an ImGui item.
void text_at(ImDrawList* list, FontFamily family, float size, ImVec2 at, Rgba colour, const std::string& text) {
  list->AddText(font(family, size), size, at, colour.u32(), text.c_str(), text.c_str() + text.size());
  const ImVec2 ts = text_size(family, size, text);
  record_item(DrawnItem{text, ImRect(at, ImVec2(at.x + ts.x, at.y + ts.y)), colour, family, size, "label"});
}

// ---- Fit settings ----------------------------------------------------------

struct Segment {
  // Also passed to InvisibleButton as its ID, so the two segments of one toggle need different
  // texts.
  const char* text;
  bool value;
  // Handed to hover_text right after the segment's button is submitted.
  const char* hover;
};

// A two-segment toggle on a rounded track; the segment holding the current
// value is drawn raised.
void segmented_choice(const char* id, bool* value, const Segment (&segments)[2]) {
  const Palette p = palette();
  float widths[2];
  // The 20 added to the text width leaves 10 on each side once the text is centred. A text 24 wide
  // gives a segment 44 wide.
  for (int i = 0; i < 2; ++i) widths[i] = text_size(FontFamily::Proportional, 13.0f, segments[i].text).x + 20.0f;
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  // The extra 4 is a rim of 2 at each end of the track. In height the segments run from 2 to 24
  // inside the 26, which leaves the same rim above and below.
  const ImVec2 size(widths[0] + widths[1] + 4.0f, 26.0f);
  ImDrawList* list = ImGui::GetWindowDrawList();
  // The track must be added first, because shapes added later to a draw list cover earlier ones.
  list->AddRectFilled(origin, ImVec2(origin.x + size.x, origin.y + size.y), p.track.u32(), 6.0f);
  // Scopes the segment IDs to this toggle, so another toggle in the same window may use the same
  // segment texts.
  ImGui::PushID(id);
  float x = origin.x + 2.0f;
  for (int i = 0; i < 2; ++i) {
    const ImRect seg(ImVec2(x, origin.y + 2.0f), ImVec2(x + widths[i], origin.y + 24.0f));
    ImGui::SetCursorScreenPos(seg.Min);
    const bool clicked = ImGui::InvisibleButton(segments[i].text, seg.GetSize());
    const bool hovered = ImGui::IsItemHovered();
    hover_text(segments[i].hover);
    const bool selected = *value == segments[i].value;
    if (selected) {
      // The shadow is the segment's own shape moved down by 1. It goes in before the raised face,
      // so only its lower edge stays visible.
      list->AddRectFilled(ImVec2(seg.Min.x, seg.Min.y + 1.0f), ImVec2(seg.Max.x, seg.Max.y + 1.0f),
                          p.segment_shadow.u32(), 5.0f);
      list->AddRectFilled(seg.Min, seg.Max, p.segment_chosen.u32(), 5.0f);
    } else if (hovered) {
      list->AddRectFilled(seg.Min, seg.Max, p.segment_hovered.u32(), 5.0f);
    }
    const ImVec2 ts = text_size(FontFamily::Proportional, 13.0f, segments[i].text);
    text_at(list, FontFamily::Proportional, 13.0f,
            ImVec2(seg.GetCenter().x - ts.x * 0.5f, seg.GetCenter().y - ts.y * 0.5f), p.text, segments[i].text);
    // Writes only on a real change; clicking the segment already chosen leaves the value
    // untouched.
    if (clicked && !selected) *value = segments[i].value;
    x += widths[i];
  }
  ImGui::PopID();
  // The segments were placed by moving the cursor by hand. Going back to the origin and submitting
  // one Dummy of the full size makes the layout treat the toggle as a single item, so what follows
  // lands below the whole track.
  ImGui::SetCursorScreenPos(origin);
  ImGui::Dummy(size);
}

void grid_label(const std::string& text) {
  // Lowers the text by the frame padding, so it lines up with the framed field or combo in the
  // next column.
  ImGui::AlignTextToFramePadding();
  label(text);
}

void show_fit_choices(Project& project) {
  // Pushed before the table and popped after the if block, so the style stack stays balanced even
  // when BeginTable returns false. EndTable, in contrast, may only be called when it returned
  // true.
  ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(4.0f, 3.0f));
  if (ImGui::BeginTable("fit choices", 2, ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_NoHostExtendX)) {
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    grid_label("Basis of the selected-oxide fits:");
    ImGui::TableNextColumn();
    // The toggle edits the project's flag in place: true is Dry and false is Wet, so the order of
    // the two segments does not affect the meaning.
    segmented_choice("basis", &project.spec.selected_dry,
                     {{"Dry", true, "Compositions recast volatile-free: H2O and CO2 removed, the rest renormalised"},
                      {"Wet", false, "Compositions as entered, H2O and CO2 included"}});
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    grid_label("Fit used for restoration and Monte Carlo:");
    ImGui::TableNextColumn();
    const std::string shown(fit_kind_label(project.source));
    if (recorded_combo("##fit used", shown, 190.0f)) {
      // The closed comparator cannot feed restoration: it forces closure.
      for (FitKind kind : {FitKind::Wet, FitKind::Dry, FitKind::SelectedRaw, FitKind::SelectedNorm})
        if (check_choice(&project.source, kind, std::string(fit_kind_label(kind))).clicked) ImGui::CloseCurrentPopup();
      ImGui::EndCombo();
    }
    ImGui::EndTable();
  }
  ImGui::PopStyleVar();
}

void scale_field(const std::string& id, double* value) {
  sized_number_field(id.c_str(), value, ImVec2(66.0f, 26.0f), 0.0, 1'000'000.0, 0.01f, 4);
}

void weak_label(const std::string& text) { text_coloured(text, palette().text_secondary); }

void show_component_table(Spec& spec) {
  const ImGuiTableFlags flags = ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_NoHostExtendX;
  // Returning here without EndTable is right, since ImGui wants EndTable only after a BeginTable
  // that returned true.
  if (!ImGui::BeginTable("fit components", 4, flags)) return;
  ImGui::TableNextRow();
  for (const char* title : {"Component", "Full fit", "Subset", "Scale (wt.%)"}) {
    ImGui::TableNextColumn();
    caption_label(title);
  }
  for (std::size_t i = 0; i < N_COMPONENTS; ++i) {
    const std::string name(COMPONENTS[i]);
    // Component rows use their index as ID and the minor oxide rows below start at 100, so the two
    // ranges stay apart while there are no more than 100 components. The first minor oxide gets
    // 100, the second 101.
    ImGui::PushID(static_cast<int>(i));
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    grid_label(name);
    // Only the two tick cells differ for iron. The scale cell follows the branch, so the FeOT
    // scale can still be edited.
    if (i == FEOT) {
      // Iron stays out of the fits: its deficit is the result.
      ImGui::TableNextColumn();
      ImGui::AlignTextToFramePadding();
      weak_label("never fitted");
      ImGui::TableNextColumn();
      ImGui::AlignTextToFramePadding();
      weak_label("never fitted");
    } else {
      ImGui::TableNextColumn();
      // ImGui hides the part of a label from ## onward but still uses it for the ID. The words
      // full and subset keep the two boxes of one row distinct.
      accent_checkbox(&spec.full[i], ("##full " + name).c_str());
      ImGui::TableNextColumn();
      accent_checkbox(&spec.subset[i], ("##subset " + name).c_str());
    }
    ImGui::TableNextColumn();
    scale_field("##scale " + name, &spec.scale[i]);
    ImGui::PopID();
  }
  for (std::size_t j = 0; j < spec.extra.size(); ++j) {
    // Must be a reference: the checkbox and the scale field write through it into the spec, and
    // edits to a copy would be lost.
    Extra& extra = spec.extra[j];
    ImGui::PushID(static_cast<int>(100 + j));
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    grid_label(extra.name);
    hover_text("Minor oxide with its own row (Charge page). Unticked: its residual is reported but it stays inside "
               "Other in the fit.");
    ImGui::TableNextColumn();
    // A minor oxide has a single fit flag, shown in the Full fit column; the Subset cell holds a
    // dash because there is no second flag to edit.
    accent_checkbox(&extra.fit, ("##full " + extra.name).c_str());
    ImGui::TableNextColumn();
    ImGui::AlignTextToFramePadding();
    weak_label("-");
    ImGui::TableNextColumn();
    scale_field("##scale " + extra.name, &extra.scale);
    ImGui::PopID();
  }
  ImGui::EndTable();
}

void show_run_settings(Project& project) {
  ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(4.0f, 3.0f));
  if (ImGui::BeginTable("run settings", 2, ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_NoHostExtendX)) {
    const ImVec2 size(90.0f, 26.0f);
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    grid_label("Monte Carlo draws");
    ImGui::TableNextColumn();
    count_field("##draws", &project.draws, size, 100, 100'000, 0.25f);
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    grid_label("Seed");
    ImGui::TableNextColumn();
    // The limits span the whole unsigned 64-bit range, so the field rules out no seed.
    count_field("##seed", &project.seed, size, 0, UINT64_MAX, 0.25f);
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    grid_label("Load-fraction tolerance (wt.% RMSE)");
    ImGui::TableNextColumn();
    sized_number_field("##tolerance", &project.joint_tol, size, 0.0, 1'000'000.0, 0.01f, 4);
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    grid_label("Melt Fe3+/total Fe");
    hover_text("Used for the CIPW norm of the melt and for the Fe2+-corrected K_D of the restoration table. Zero: all "
               "Fe as FeO.");
    ImGui::TableNextColumn();
    // The upper limit of 0.99 keeps the ratio below one, so at least 1 % of the iron is still
    // counted as Fe2+.
    sized_number_field("##fe3", &project.cipw_fe3, size, 0.0, 0.99, 0.01f, 3);
    ImGui::EndTable();
  }
  ImGui::PopStyleVar();
}

// ---- Headline ----------------------------------------------------------------

constexpr float TILE_MARGIN = 14.0f;
// Keeps tiles with short texts from shrinking: the narrowest tile is 168 + 2 x 14 = 196 wide.
// Longer text widens its own tile only.
constexpr float TILE_MIN_CONTENT = 168.0f;

// Works out the size from the same fonts that headline_tile draws with. The 4 in the height is the
// two gaps of 2 between its three lines, so a change to a font size or gap there has to be made
// here too.
ImVec2 tile_size(const HeadlineTile& tile) {
  const ImVec2 title = text_size(FontFamily::Proportional, 13.0f, tile.title);
  const ImVec2 value = text_size(FontFamily::Bold, 27.0f, tile.value);
  const ImVec2 sub = text_size(FontFamily::Proportional, 12.0f, tile.sub);
  const float content = std::max({TILE_MIN_CONTENT, title.x, value.x, sub.x});
  return ImVec2(content + 2.0f * TILE_MARGIN, title.y + value.y + sub.y + 4.0f + 2.0f * TILE_MARGIN);
}

void headline_tile(const HeadlineTile& tile) {
  const Palette p = palette();
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const ImVec2 size = tile_size(tile);
  ImDrawList* list = ImGui::GetWindowDrawList();
  list->AddRectFilled(origin, ImVec2(origin.x + size.x, origin.y + size.y), p.card.u32(), 12.0f);
  // y moves down by the measured height of each line plus 2, while x stays at the left margin.
  float y = origin.y + TILE_MARGIN;
  const float x = origin.x + TILE_MARGIN;
  text_at(list, FontFamily::Proportional, 13.0f, ImVec2(x, y), p.text_secondary, tile.title);
  y += text_size(FontFamily::Proportional, 13.0f, tile.title).y + 2.0f;
  text_at(list, FontFamily::Bold, 27.0f, ImVec2(x, y), tile.colour, tile.value);
  y += text_size(FontFamily::Bold, 27.0f, tile.value).y + 2.0f;
  text_at(list, FontFamily::Proportional, 12.0f, ImVec2(x, y), p.text_secondary, tile.sub);
  // Reserves the tile's area, since the card and texts above were only painted.
  ImGui::Dummy(size);
}

}  // namespace

// ---- Shared pieces -----------------------------------------------------------

void gap(float points) {
  // ImGui adds the item spacing after each item, so a Dummy moves the cursor by its height plus
  // that spacing. With a spacing of 8, gap(12) submits a Dummy 4 high and the cursor moves 12.
  const float spacing = ImGui::GetStyle().ItemSpacing.y;
  if (points >= spacing) {
    ImGui::Dummy(ImVec2(0.0f, points - spacing));
  } else {
    // A gap below the item spacing would need a Dummy of negative height, so the cursor is moved
    // directly instead. With a spacing of 8, gap(4) moves it by 4.
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + points);
  }
}

// ---- Sections ------------------------------------------------------------------

void show_fit_settings(App& app) {
  // A reference to the live document: the widgets below change the project at once, with no
  // separate apply step.
  Project& project = app.doc.project;
  show_fit_choices(project);
  gap(4.0f);
  show_component_table(project.spec);
  gap(4.0f);
  show_run_settings(project);
  accent_checkbox(&project.mc_single, "Monte Carlo draws single analyses (phase heterogeneity)");
  hover_text("Off: each draw resamples the analyses of a phase and averages them, which gives the uncertainty of the "
             "phase means.\nOn: each draw takes one analysis per phase, which shows what zoning or mixed populations "
             "do to the result. The intervals are wider.");
  // Held on App and not in the project, unlike the settings above.
  accent_checkbox(&app.auto_recalc, "Recalculate when the inputs change");
  hover_text("On this page the results then follow every edit of the phases, the charge or these settings. Monte "
             "Carlo is repeated only if the last calculation included it.");
  gap(6.0f);  // the section ends clear of the action row below it
}

namespace {

// Saves bytes through the save dialog and reports the outcome: a written file
// in the words given, a failed write with its reason, a cancel not at all.
void save_and_report(App& app, const std::string& name, std::span<const std::uint8_t> bytes,
                     const std::string& saved_status) {
  const SaveResult saved = save_bytes_dialog(*app.platform, name, bytes);
  if (saved.outcome == SaveOutcome::Written) {
    app.status = saved_status;
  } else if (saved.outcome == SaveOutcome::Failed) {
    app.status = "Cannot write " + saved.path + ": " + saved.error;
  }
}

// Dereferences app.result unchecked, so it may only be called when a result is stored;
// show_balance_actions returns before the copy buttons otherwise. Without a table the clipboard
// keeps its content, and the status is set either way so that the user learns the outcome.
void copy_summary(App& app, bool latex) {
  const Project& project = app.doc.project;
  if (auto table = summary_table(project, *app.result)) {
    app.platform->set_clipboard_text(latex ? table_to_latex(*table) : table_to_markdown(*table));
  }
  app.status = summary_copy_status(project, *app.result);
}

}  // namespace

void show_balance_actions(App& app, const std::string& current_json) {
  FlowRow row;
  float width = 0.0f;
  {
    // The primary button's width is measured with the bold 14 font in force. The scope closes
    // before the other buttons are measured.
    FontScope bold(FontFamily::Bold, 14.0f);
    width = button_width("Calculate");
  }
  // Each button's width is announced to the row before the button is drawn, so the row can place
  // it.
  row.next(width);
  const bool calculate_plain = primary_button("Calculate").clicked;
  row.next(button_width("Calculate with Monte Carlo"));
  const bool calculate_mc = button("Calculate with Monte Carlo").clicked;
  // Both buttons are drawn before either click is acted on, and the else keeps it to one
  // calculation per call, with Monte Carlo taking precedence.
  if (calculate_mc) {
    calculate(app, true);
  } else if (calculate_plain) {
    calculate(app, false);
  }
  // Guards each use of *app.result below. It stands after the calculate calls, so it judges the
  // result as they leave it; with no successful fit the row ends at the two Calculate buttons.
  if (!app.result || !has_successful_fit(*app.result)) return;
  // Saving always takes the stored result; the status says when the inputs moved on.
  const bool stale = app.calc_json != current_json;
  row.next(button_width("Save report (CSV)"));
  if (button("Save report (CSV)").clicked) {
    // The span passed on only views this string's bytes, so the string must live until
    // save_and_report returns.
    const std::string report = report_csv(app.doc.project, *app.result);
    save_and_report(app, "mass_balance_report.csv",
                    std::span(reinterpret_cast<const std::uint8_t*>(report.data()), report.size()),
                    saved_results_status("Report", stale));
  }
  row.next(button_width("Save workbook (Excel)"));
  if (button("Save workbook (Excel)").clicked) {
    auto workbook = write_workbook(app.doc, *app.result);
    // A failed export goes to the status line with its reason, and no save dialog opens.
    if (!workbook) {
      app.status = "Excel export failed: " + workbook.error();
    } else {
      save_and_report(app, std::string(WORKBOOK_FILE_NAME), *workbook, saved_results_status("Workbook", stale));
    }
  }
  const char* copy_hover =
      "Yields, modes, sum of yields, RMSE and Fe deficit of the fit that feeds restoration, ready to paste into a "
      "manuscript.";
  row.next(button_width("Copy summary (Markdown)"));
  if (button("Copy summary (Markdown)").clicked) copy_summary(app, false);
  hover_text(copy_hover);
  row.next(button_width("Copy summary (LaTeX)"));
  if (button("Copy summary (LaTeX)").clicked) copy_summary(app, true);
  hover_text(copy_hover);
}

void show_headline_tiles(const ProjectEvaluation& evaluation, const Project& project, const FitRecord& fit) {
  FlowRow row;
  for (const HeadlineTile& tile : headline_tiles(evaluation, project, fit, palette())) {
    // The row gets the width from tile_size, the same function headline_tile uses for its card, so
    // placement and drawing agree.
    row.next(tile_size(tile).x);
    headline_tile(tile);
  }
}

void show_mode_bars(const FitRecord& fit) {
  const Palette p = palette();
  ImDrawList* list = ImGui::GetWindowDrawList();
  for (std::size_t i = 0; i < fit.names.size(); ++i) {
    // A phase with no matching entry in modes is drawn as zero, which avoids reading past the end
    // when modes is shorter than names.
    const double mode = i < fit.modes.size() ? fit.modes[i] : 0.0;
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const float row_h = 18.0f;
    const std::string& name = fit.names[i];
    const ImVec2 name_size = text_size(FontFamily::Proportional, 14.0f, name);
    // Names up to 150 wide share one column, so their bars start at the same x. A longer name
    // pushes only its own bar to the right.
    const float name_w = std::max(150.0f, name_size.x);
    list->PushClipRect(origin, ImVec2(origin.x + name_w, origin.y + row_h), true);
    text_at(list, FontFamily::Proportional, 14.0f, ImVec2(origin.x, origin.y + (row_h - name_size.y) * 0.5f), p.text,
            name);
    list->PopClipRect();
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    // The track is 12 high in a row of 18, so it starts 3 below the top of the row.
    const ImVec2 track_min(origin.x + name_w + spacing, origin.y + (row_h - 12.0f) * 0.5f);
    const ImVec2 track_max(track_min.x + 280.0f, track_min.y + 12.0f);
    list->AddRectFilled(track_min, track_max, p.track.u32(), 6.0f);
    // Non-finite values become zero first, because std::clamp would pass a NaN through. The limits
    // affect only the bar: a mode of 0.25 fills 70 of the 280, and a mode of 1.07 fills the track
    // while the text beside it still shows the unclamped value.
    const double shown = std::clamp(std::isfinite(mode) ? mode : 0.0, 0.0, 1.0);
    if (shown > 0.0) {
      list->AddRectFilled(track_min, ImVec2(track_min.x + static_cast<float>(shown * 280.0), track_max.y),
                          mode_bar_colour(i, p).u32(), 6.0f);
    }
    const std::string value = fmt_fixed(100.0 * mode, 1) + " wt.%";
    const ImVec2 value_size = text_size(FontFamily::Proportional, 14.0f, value);
    text_at(list, FontFamily::Proportional, 14.0f,
            ImVec2(track_max.x + spacing, origin.y + (row_h - value_size.y) * 0.5f), p.text, value);
    // Reserves the name, the track, the value and the two spacings between them, so the next phase
    // starts on a fresh row.
    ImGui::Dummy(ImVec2(name_w + 280.0f + 2.0f * spacing + value_size.x, row_h));
  }
}

void show_cipw_section(const std::string& melt, const CipwNorm& norm) {
  // The melt's name is part of the table ID, so the tables of different melts keep separate state.
  const std::string id = "cipw " + melt;
  if (!ImGui::BeginTable(id.c_str(), 2, ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingFixedFit |
                                           ImGuiTableFlags_NoHostExtendX))
    return;
  for (const CipwRow& row : cipw_rows(norm)) {
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    if (row.strong) {
      text_coloured(row.label, palette().text, FontFamily::Bold, 14.0f);
    } else {
      label(row.label);
    }
    ImGui::TableNextColumn();
    label_cell(row.value);
  }
  ImGui::EndTable();
}

void show_mass_balance_page(App& app, const std::string& current_json) {
  const Palette p = palette();
  if (collapsible_section("Fit settings", false)) show_fit_settings(app);
  show_balance_actions(app, current_json);

  // Runs after the settings and action buttons and before app.result is read below, so the rest of
  // the page is drawn from the result as this step leaves it.
  if (auto_recalculation_due(app, current_json, any_pointer_button_held(), keyboard_focus_id() != 0))
    recalculate_automatically(app);

  // The settings and Calculate buttons are already drawn by now, so leaving early still gives the
  // user a way to get results.
  if (!app.result) {
    gap(8.0f);
    section_card("No results yet", p.card,
                 [] { label("Press Calculate once the phases and the starting composition are entered."); });
    return;
  }
  const Project& project = app.doc.project;
  // Compares the two texts as they stand: one differing character makes the results stale, and
  // putting an input back so that the JSON matches again clears the notice.
  const bool stale = app.calc_json != current_json;
  if (stale)
    wrapped_label("Inputs changed since these results were calculated: press Calculate again.", warning_text_colour());
  gap(8.0f);

  // Refers into app.result without copying, so it is bound only after the steps above that may
  // recalculate.
  const ProjectEvaluation& evaluation = *app.result;
  if (auto nothing = nothing_to_fit(project, evaluation)) {
    // The click is only noted inside the card and acted on once section_card has returned, so the
    // page does not change while the card is still being drawn.
    bool go = false;
    section_card("Nothing to fit yet", p.card, [&] {
      wrapped_label(nothing->message, p.text);
      gap(4.0f);
      go = primary_button(nothing->button).clicked;
    });
    if (go) app.page = nothing->target;
    return;
  }

  // The chosen fit may have failed although another one succeeded. Then only the tiles and mode
  // bars are left out, and the results card below still appears.
  if (const FitRecord* source = successful_fit(evaluation, project.source)) {
    show_headline_tiles(evaluation, project, *source);
    gap(8.0f);
    section_card("Retained phase modes", p.card, [&] { show_mode_bars(*source); });
    gap(8.0f);
  }

  // Stale results stay tied to app.calc_source rather than to the present choice. If that holds
  // Dry and the user has since picked Wet, the restoration is still shown for Dry; the present
  // choice is used when no source is stored or the results are current.
  const FitKind restoration_fit = stale ? app.calc_source.value_or(project.source) : project.source;
  std::optional<std::string> chart_oxide;
  section_card("", p.card, [&] {
    chart_oxide = show_balance_results(project, evaluation, restoration_fit, app.mc_pair, app.residual_oxide,
                                       app.export_request);
  });
  gap(8.0f);
  // The norms are worked out from the project as it stands, not from the stored evaluation, so
  // they follow edits even while the results above are stale.
  for (const auto& [melt, norm] : cipw_for_melts(project)) {
    if (collapsible_section(("CIPW norm: " + melt).c_str(), false)) show_cipw_section(melt, norm);
  }

  // The request made inside the results card is carried out last, after the CIPW sections are
  // drawn. The oxide is first translated to the name the Analyses chart uses.
  if (chart_oxide) {
    app.show_chart = true;
    app.chart_y = analyses_chart_name(*chart_oxide);
    app.page = Page::Analyses;
  }
}

}  // namespace quarvel
