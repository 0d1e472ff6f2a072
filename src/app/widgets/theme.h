#pragma once
// The program's two looks: the named palette that widgets pick colours from
// while drawing, the installation of the toolkit's own colours, spacing and
// text sizes, and the ring around the widget that holds the keyboard focus.
#include "app/toolkit/toolkit.h"

namespace quarvel {

// What is drawn over a picture, the same in both themes: marks and their
// texts, the shade that keeps them legible on bright grains, the box under a
// ruler's length; the analysis points by how they are tied to the picture
// (named by its position file, inside its field only, inside it but from
// another session), and the chip that carries those colours on a light page.
struct PictureColours {
  Rgba mark, shade, ruler_box, point_linked, point_in_field, point_other_session, point_chip;
};

struct Palette {
  Rgba bg, panel, card, field, line, text, text_secondary, accent, on_accent, orange, teal, indigo, grey, green,
      warning, red;
  // Two more colours for the phases of a chart, after the named ones above.
  Rgba purple, pink;
  // Segmented choices: the track (also the empty part of a bar that fills up),
  // the chosen segment raised on it and its shadow, the segment under the pointer.
  Rgba track, segment_chosen, segment_shadow, segment_hovered;
  // The chosen row of a list of sections.
  Rgba row_chosen;
  // A round choice that is not chosen: its fill and its rim.
  Rgba radio_off, radio_off_rim;
  // Sliders: the rail, the knob, the shadow under it and its rim.
  Rgba slider_rail, slider_knob, slider_knob_shadow, slider_knob_rim;
  PictureColours picture;
};

Palette palette_for(bool dark);
// The palette of the theme installed now.
inline Palette palette() { return palette_for(dark_theme()); }

// Installs the dark or light colours, spacing and text styles into the
// current ImGui context's style.
void install_theme(bool dark);

// Shows the scroll-bar handles of the area under the pointer and of the areas
// around it (at 0.35 opacity; the toolkit draws a held handle at 0.5). Called
// once the frame's windows are drawn.
void paint_scroll_handles();

// Draws the ring around the widget that holds the keyboard focus, if any.
void paint_focus_ring();

}  // namespace quarvel
