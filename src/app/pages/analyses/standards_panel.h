#pragma once
// The "Secondary standards" section of the Analyses page: for each standard
// its measured mean against the accepted composition the user enters, with
// the recovery and the drift over the session coloured as a guide for the eye.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "document/doc.h"
#include "exports/standards.h"
#include "platform/platform.h"
#include "app/widgets/theme.h"

namespace quarvel {

// Text colours of the panel.
struct StandardColours {
  Rgba plain, green, orange, red, explanation;
};
StandardColours standard_colours(bool dark);

enum class StandardTone : std::uint8_t { Plain, Green, Orange, Red };

// The colour of a recovery cell (`deviation` = recovery - 100) or a
// first-to-last cell (`deviation` = the change): plain while the reference is
// below 1 wt.%, where the probe's relative error is large; otherwise green
// within 2 %, orange within 5 %, red beyond (or when it is not a number).
StandardTone standard_tone(double reference, double deviation);
Rgba tone_colour(StandardTone tone, const StandardColours& colours);

// The entry of the project's standards list with exactly this name; a new
// entry with every reference 0 is appended when there is none.
Standard& standard_entry(Doc& doc, std::string_view name);

// The texts of one grid row after the component and the reference field:
// measured, SD, recovery and first-to-last (signed); empty for absent values.
struct StandardCells {
  std::string component, measured, sd, recovery, first_to_last;
};
StandardCells standard_cells(const StandardRow& row);

// The body of the section for one frame. Makes the missing entries (an undo
// step like any other change of the document); the copy button puts the
// standards table as Markdown on the clipboard.
void show_standards_panel(const StandardColours& colours, const std::vector<std::string>& names, Doc& doc,
                          std::string& status, Platform& platform);
// The grid of one standard; the reference fields edit `reference`.
void show_standard_grid(const std::vector<StandardRow>& rows, Composition& reference, const StandardColours& colours);

}  // namespace quarvel
