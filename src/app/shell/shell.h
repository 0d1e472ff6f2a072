#pragma once
// The window's panels: top bar (narrow window), sidebar, status bar and the
// central panel with the current page.
#include "app/app.h"
#include "app/widgets/theme.h"

namespace quarvel {

// Below this content width the window is narrow: the sidebar hides behind a
// "Menu" button in a top bar.
inline constexpr float NARROW_WIDTH = 720.0f;
inline constexpr float SIDEBAR_WIDTH = 236.0f;

void show_panels(App& app);
void show_top_bar(App& app);
void show_sidebar(App& app);
void show_status_bar(App& app, const Palette& palette);
void show_current_page(App& app, Rgba caption_colour);

}  // namespace quarvel
