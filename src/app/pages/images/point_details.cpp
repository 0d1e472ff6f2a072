/*
 * Draws the side panel of one analysis with ImGui and writes its edits straight into the document.
 * show_point_details works from top to bottom: identity and total, phase, verdict, oxides, images.
 * verdict_buttons only reports a click through `requested`; the caller then stores it with
 * apply_verdict under the spot id and image name. A click on an image is handed back through
 * `chosen_image`, and nothing is switched here.
 */
#include "app/pages/images/point_details.h"

#include "app/pages/analyses/analyses_table.h"
#include "app/pages/page_widgets.h"
#include "app/widgets/widgets.h"
#include "core/checks/evidence_text.h"
#include "core/instruments/spot_on_image.h"
#include "core/phase_id/phase_candidates.h"
#include "core/text.h"
#include "document/phase_assignment.h"

namespace quarvel {
namespace {

// Each dummy is 6 less the style's vertical item spacing high, so with a spacing of 4 it adds 2 on
// either side of the line.
void separator() {
  ImGui::Dummy(ImVec2(0, 6.0f - ImGui::GetStyle().ItemSpacing.y));
  ImGui::Separator();
  ImGui::Dummy(ImVec2(0, 6.0f - ImGui::GetStyle().ItemSpacing.y));
}

void strong_label(const std::string& text) { text_coloured(text, palette().text, FontFamily::Bold, 14.0f); }

// A button drawn as chosen (the accent-tinted fill of a selected item).
bool selected_button(const std::string& text, bool selected) {
  if (selected) {
    ImGui::PushStyleColor(ImGuiCol_Button, ImGui::GetStyleColorVec4(ImGuiCol_Header));
    // Hovering uses the same fill, so a chosen button does not change under the pointer.
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImGui::GetStyleColorVec4(ImGuiCol_Header));
  }
  const bool clicked = button(text).clicked;
  if (selected) {
    // The count must match the two pushes above, or the tint would leak into later widgets.
    ImGui::PopStyleColor(2);
    record_last_item(text, "button selected", palette().text);
  }
  return clicked;
}

// Two columns, every other row shaded.
void oxide_rows(const std::vector<OxidePair>& oxides) {
  // ImGui allows EndTable only after a BeginTable that returned true, hence the early return.
  if (!ImGui::BeginTable("##oxides", 2, ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingFixedFit)) return;
  for (const auto& [name, value] : oxides) {
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    label(name);
    ImGui::TableNextColumn();
    label_cell(fmt_fixed(value, 3));
  }
  ImGui::EndTable();
}

}  // namespace

// The buttons offered depend on `current`: Confirmed adds Remove and clear, Removed adds Restore,
// and any other verdict adds Remove alone. Both clear and Restore ask for NoVerdict. Without a
// click `requested` is left as it was, so the caller must pass it in empty.
void verdict_buttons(Verdict current, std::optional<Verdict>& requested) {
  FlowRow row;
  row.next(button_width("Belongs here"));
  if (selected_button("Belongs here", current == Verdict::Confirmed)) requested = Verdict::Confirmed;
  if (current != Verdict::Removed) {
    row.next(button_width("Remove from this image"));
    if (button("Remove from this image").clicked) requested = Verdict::Removed;
    hover_text("Delete key. The analysis stays in the project and on other images.");
  }
  if (current == Verdict::Confirmed) {
    row.next(text_width("clear", FontFamily::Proportional, 14.0f));
    if (link_button("clear").clicked) requested = Verdict::NoVerdict;
  }
  if (current == Verdict::Removed) {
    row.next(button_width("Restore to this image"));
    if (button("Restore to this image").clicked) requested = Verdict::NoVerdict;
  }
}

void show_point_details(std::optional<std::size_t> picked, Doc& doc, const std::string& image_name,
                        std::optional<std::size_t>& chosen_image) {
  // An index past the end counts as nothing picked, so a pick left over from a longer list is not
  // used to index the spots.
  if (!picked || *picked >= doc.spots.size()) {
    wrapped_label("Click a point to see the analysis and the evidence for its place on this image.", palette().text);
    return;
  }
  // Fields keep no edit of one analysis when another is picked.
  ImGui::PushID(static_cast<int>(*picked));
  SpotRow& row = doc.spots[*picked];
  const Spot& spot = row.spot;
  const std::string id = spot_id(spot);
  section_heading(id);
  wrapped_label(spot.comment + "\n" + spot.time + "\n" + spot.source, palette().text);
  label("Total " + fmt_fixed(spot.total, 2) + " wt.% (" + std::string(total_rule_text(row.phase, spot.total)) + ")");
  if (auto chosen = phase_choice_list(row, 200.0f)) assign_phase(row, *chosen);
  if (!row.candidates.empty()) {
    const PhaseCandidate first = row.candidates.front();
    button_high_label("Suggested: " + first.phase, palette().text, 14.0f);
    hover_text(first.evidence);
    if (row.phase != first.phase) {
      ImGui::SameLine();
      if (link_button("use").clicked) assign_phase(row, first.phase);
    }
  }
  accent_checkbox(&row.include, "Include in the phase mean");
  text_field("##reason", &row.reason, 220.0f, "Reason / note");
  separator();

  strong_label("On the image shown");
  std::optional<Verdict> requested;
  verdict_buttons(verdict_of(doc.decisions, id, image_name), requested);
  // Applied before the search below, which therefore sees the decisions as this click left them.
  if (requested) apply_verdict(doc.decisions, id, image_name, *requested);
  // The text field edits the reason inside a stored decision, so none is drawn when this spot has
  // no decision on this image. The search stops at the first match, which keeps it to one field.
  for (Decision& decision : doc.decisions) {
    if (decision.spot != id || decision.image != image_name) continue;
    text_field("##why", &decision.reason, 220.0f, "Why (kept with the project)");
    break;
  }
  separator();
  oxide_rows(spot.oxides);
  separator();

  strong_label("Images");
  if (spot.stage) {
    const auto& s = *spot.stage;
    label("Stage X " + fmt_fixed(s[0], 4) + " Y " + fmt_fixed(s[1], 4) + " Z " + fmt_fixed(s[2], 4) + " mm");
  }
  for (std::size_t i = 0; i < doc.images.size(); ++i) {
    const SpotImageEvidence evidence = locate_spot_on_image(doc.images[i], spot);
    if (evidence == SpotImageEvidence::Outside || evidence == SpotImageEvidence::NoMetadata) continue;
    const std::string text(evidence_text(evidence));
    // Two images with the same name and magnification would otherwise give their links the same
    // ImGui id.
    ImGui::PushID(static_cast<int>(i));
    if (link_button(doc.images[i].name + " x" + fmt_plain(doc.images[i].mag)).clicked) chosen_image = i;
    hover_text(text);
    ImGui::PopID();
    wrapped_label(text, palette().text_secondary);
  }
  // Closes the id scope of the picked index; a return added between the two would have to pop it
  // as well.
  ImGui::PopID();
}

}  // namespace quarvel
