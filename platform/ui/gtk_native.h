#pragma once

#include "platform/ui/ui.h"

typedef struct _GtkWidget GtkWidget;

// The GTK widgets behind the layer's widgets, for window tests that act on
// GTK directly; null under the headless back end.
namespace platform::ui::gtk {

GtkWidget* nativeWidget(Widget w);
GtkWidget* nativeWindow(Widget w);

}  // namespace platform::ui::gtk
