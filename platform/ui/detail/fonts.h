#pragma once

#include "platform/ui/ui.h"

typedef struct _cairo cairo_t;

namespace platform::ui::detail {

// The Pango description of each of the toolkit's fonts.
const char* fontDescription(FontRole role);
// Draws a standard icon of 32 pixels; nothing when the back end has no icons.
void drawIcon(cairo_t* cr, int x, int y, StockIcon icon);

}  // namespace platform::ui::detail
