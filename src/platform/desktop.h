#pragma once
// Start-up of the desktop services before the window opens.

namespace quarvel {

// Keeps GTK (file dialogs) from switching the process locale when it starts:
// every number the program writes stays in the C form ("1.5", never "1,5").
void prepare_desktop();

}  // namespace quarvel
