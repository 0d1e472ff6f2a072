/*
 * Turns off GTK's locale setup, which works only before GTK is initialised.
 */
#include "platform/desktop.h"

#include <gtk/gtk.h>

namespace quarvel {

void prepare_desktop() { gtk_disable_setlocale(); }

}  // namespace quarvel
