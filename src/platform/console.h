#pragma once
// Lets the command-line mode print into the console it was started from. A
// program built for the Windows subsystem has no standard output of its own
// and must attach to its parent's console; on Linux standard output is always
// inherited, so there is nothing to do.
namespace quarvel {

void attach_parent_console_if_needed();

}  // namespace quarvel
