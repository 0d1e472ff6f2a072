#pragma once
// Grey levels applied by the GPU as a picture is drawn: a draw-list callback
// that switches the window's OpenGL renderer to a program looking red, green
// and blue up in a 256-entry table, for the image drawn after it.
#include <imgui.h>

namespace quarvel {

// The callback; its data is a GreyLevelTable that lives until the frame is
// rendered. Runs inside the renderer, with its program current.
void draw_with_grey_levels(const ImDrawList* list, const ImDrawCmd* command);

// Frees the program and the table's texture; the window's context is current.
void release_grey_levels();

}  // namespace quarvel
