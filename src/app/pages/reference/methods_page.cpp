/*
 * Draws the program's version, the update check and the list of method notes. Each frame
 * show_methods_page copies the slot that the update check fills and hands the copy to
 * show_update_check, which turns it into an outcome and draws the matching words. A press of the
 * button comes back as the return value, and only then does the page start a check. Its progress
 * and result reach the row through the slot in later frames.
 */
#include "app/pages/reference/methods_page.h"

#include "app/widgets/widgets.h"
#include "app/workers/update_check.h"
#include "exports/workbook.h"

namespace quarvel {
namespace {

// Neighbouring string pieces join into one paragraph and a comma ends it, so a lost comma would
// silently merge two paragraphs. Each entry becomes one bullet of the page, in this order.
constexpr std::string_view PARAGRAPHS[] = {
    "Conserved-oxide fit: B_i = sum_j y_j C_ij on the selected non-Fe components, y_j >= 0, minimising "
    "sum_i ((calc_i - B_i) / a_i)^2. The sum of yields is not constrained when a deficit is estimated.",
    "Apparent Fe deficit: D = B_FeOT - sum_j y_j C_FeOT,j; percent = 100 D / B_FeOT; elemental Fe = D x 55.845 / "
    "71.844.",
    "Dry_MB normalises all 12 dry rows to 100 before excluding Fe. Selected_norm closes the chosen subset to 100, "
    "solves q >= 0 with sum(q) = 1 and converts y_j = q_j S_B / S_j.",
    "Fe restoration: k_j = (FeOT/MgO)_j / (FeOT/MgO)_melt, R_j = k_j z MgO_j, solve sum_j y_j R_j = B_FeOT by 60 "
    "bisections; non-Fe inventories stay fixed.",
    "Layered and sandwich charges: the whole-charge bulk sums weighed component masses before normalising. Unknown "
    "load fractions are solved jointly with the yields and reported with their feasible range.",
    "Phase suggestions compare each analysis with percentile bands from the Orvane ID mineral reference, plus a "
    "cation-sum check. When you report phases named with these suggestions, cite the sources of the reference's "
    "analyses: the mineralML compilations of published analyses (github.com/sarahshi/mineralML), the PetDB database "
    "of EarthChem with the original publications, and GEOROC (Sarbas & Nohl 2008) as the landing page of each "
    "precompiled dataset gives it.",
    "Total rule: nominally anhydrous minerals 98.5-101.5 wt.% inclusive on the as-reported total. No total threshold "
    "for hydrous or carbonate minerals, melts and fluids.",
    "Equilibrium checks: K_D(Fe2+-Mg) = k / (1 - melt Fe3+/total Fe) against Roeder & Emslie (1970), Putirka (2008) "
    "and, for garnet, Walter (1998) and Grove et al. (2013); plagioclase-melt K_D(Ca-Na) with the guide values of "
    "Sisson & Grove (1993).",
    "Fe3+ from stoichiometry (Droop 1987): Fe3+ = 2X (1 - T/S) per X oxygens for pyroxenes (6 O, 4 cations), garnets "
    "(12, 8) and spinels (4, 3). An estimate; the balance always uses total FeO.",
    "Monte Carlo: phase means are resampled from their analyses; the starting bulk is varied with the entered "
    "standard deviations of the starting compositions and of the weighed masses.",
    "Sources: Albarede & Provost (1977); Bryan, Finger & Chayes (1969); Droop (1987); EarthChem PetDB; GEOROC (Sarbas "
    "& Nohl 2008); Grove et al. (2013); mineralML; Prissel, Olive & Krawczynski (2023); Putirka (2008); Ratajeski & "
    "Sisson (1999); Roeder & Emslie (1970); Sisson & Grove (1993); Walter (1998).",
};

void open_download_page(Platform& platform) { platform.open_url(website() + "/#download"); }

}  // namespace

// The array and its literals last as long as the program, so callers may keep the span and its
// views.
std::span<const std::string_view> methods_paragraphs() { return PARAGRAPHS; }

// The slot's text has three meanings: the running marker, an empty text for a failed check, or a
// version number. The first two must be ruled out before the text is compared as a version.
UpdateOutcome update_outcome(const std::optional<std::string>& slot) {
  if (!slot) return UpdateOutcome::None;
  if (*slot == CHECK_RUNNING) return UpdateOutcome::Checking;
  if (slot->empty()) return UpdateOutcome::Unreachable;
  // Whatever does not count as newer is reported as Newest, so a program ahead of the website's
  // version also gets that answer.
  return is_newer_version(*slot) ? UpdateOutcome::Newer : UpdateOutcome::Newest;
}

bool show_update_check(const std::optional<std::string>& slot, Platform& platform) {
  const UpdateOutcome outcome = update_outcome(slot);
  // Taken once from the copy, so BeginDisabled and EndDisabled stay paired even if the worker
  // changes the slot while the row is drawn.
  const bool running = outcome == UpdateOutcome::Checking;
  if (running) ImGui::BeginDisabled();
  Response check = button("Check for updates");
  if (running) ImGui::EndDisabled();
  hover_text("Asks " + website_host() +
             " for the newest version number. Nothing is sent, and nothing is asked unless this button is pressed.");
  const Rgba text = palette().text;
  // Keeps the words on the button's line and lowers them by the frame padding, so that their
  // baseline matches the button's text.
  auto row_label = [&](const std::string& words) {
    ImGui::SameLine();
    ImGui::AlignTextToFramePadding();
    text_coloured(words, text);
  };
  // The link opens the page by itself; the caller hears only of the check button.
  auto row_link = [&](const std::string& words) {
    ImGui::SameLine();
    if (link_button(words).clicked) open_download_page(platform);
  };
  switch (outcome) {
    case UpdateOutcome::None: break;
    case UpdateOutcome::Checking: row_label("Checking..."); break;
    case UpdateOutcome::Unreachable:
      row_label("The website could not be reached.");
      row_link("Open the download page");
      break;
    case UpdateOutcome::Newer:
      // The slot holds a value here, since an empty optional has already become None.
      row_label("Version " + *slot + " is available.");
      row_link("Download it");
      break;
    case UpdateOutcome::Newest: row_label("This is the newest version."); break;
  }
  return check.clicked && !running;
}

void show_methods_page(App& app) {
  section_heading(std::string(APP_NAME));
  label("Version " + std::string(APPLICATION_VERSION) + ".");
  // The copy is taken under the lock and the lock released before drawing.
  const std::optional<std::string> slot = latest_version_slot()->copy();
  // The row was drawn from the copy taken before the click, so "Checking..." can appear in the
  // next frame at the earliest.
  if (show_update_check(slot, *app.platform)) start_update_check();
  // A line across the card only (the toolkit's separator runs on to the window's edge).
  const ImVec2 at = ImGui::GetCursorScreenPos();
  // The half pixel puts the one-pixel line on the centre of a pixel row, which keeps it sharp.
  // Drawing through the draw list does not move the cursor, so the Dummy below reserves the line's
  // height and the bullets start under it.
  const float width = ImGui::GetContentRegionAvail().x;
  ImGui::GetWindowDrawList()->AddLine(ImVec2(at.x, at.y + 0.5f), ImVec2(at.x + width, at.y + 0.5f),
                                      ImGui::GetColorU32(ImGuiCol_Separator));
  ImGui::Dummy(ImVec2(width, 1.0f));
  for (std::string_view paragraph : PARAGRAPHS) bullet_line(std::string(paragraph));
}

}  // namespace quarvel
