/*
 * Leaves the standard handles untouched, so a call has no effect.
 */
#include "platform/console.h"

namespace quarvel {

void attach_parent_console_if_needed() {}

}  // namespace quarvel
