#pragma once
// The program's two looks: the named palette that widgets pick colours from
// while drawing, the installation of the toolkit's own colours, spacing and
// text sizes, and the ring around the widget that holds the keyboard focus.
#include "app/toolkit/toolkit.h"

namespace quarvel {

struct Palette {
  Rgba bg, panel, card, field, line, text, text_secondary, accent, on_accent, orange, teal, indigo, grey, green,
      warning, red;
};

Palette palette_for(bool dark);
// The palette of the theme installed now.
inline Palette palette() { return palette_for(dark_theme()); }

// Installs the dark or light colours, spacing and text styles into the
// current ImGui context's style.
void install_theme(bool dark);

// Draws the ring around the widget that holds the keyboard focus, if any.
void paint_focus_ring();

}  // namespace quarvel
