#pragma once
// The two projects the program carries: a two-phase mass balance with a
// known answer, and a complete invented microprobe session.
#include "app/app.h"

namespace quarvel {

// Replaces the project with the synthetic example, calculates it and shows
// the Mass balance page.
void load_synthetic_example(App& app);

// Replaces the project with the demo session: its 25 analyses and its BSE
// picture go through the same readers as a real session folder; the run
// details and the starting composition come from its project file. Shows the
// Analyses page; nothing is calculated.
void load_demo_session(App& app);

// The built-in session texts, as a session folder would hold them.
struct DemoSessionTexts {
  std::string_view elem, wt, stg, summary, sidecar, posinfo, project;
};
DemoSessionTexts demo_session_texts();

}  // namespace quarvel
