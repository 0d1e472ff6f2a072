#pragma once
// The Charge page: the run details, the geometry of the charge with its
// weighed layer masses, and the starting compositions with the bulk mixed
// from them. Every field edits the project in place.
#include <optional>
#include <string>
#include <vector>

#include "app/app.h"

namespace quarvel {

// The Charge branch of the page dispatch: the page in a scroll area; a status
// text the page leaves replaces the status line.
void show_charge_tab(App& app);

// The three cards "Run", "Charge" and "Starting compositions (as loaded,
// wt.%)". Messages of the paste box go to `page_status`; the refusal of a
// minor-oxide row goes straight to `status`.
void show_charge_page(Meta& meta, Charge& charge, const std::vector<PhaseEntry>& phases, Spec& spec,
                      std::string& paste_text, std::optional<std::string>& page_status, std::string& status);

// The body of the "Starting compositions" card.
void show_starting_compositions(Charge& charge, const std::vector<PhaseEntry>& phases, Spec& spec,
                                std::string& paste_text, std::optional<std::string>& page_status,
                                std::string& status);

}  // namespace quarvel
