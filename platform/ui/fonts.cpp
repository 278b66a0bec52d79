/*
 * Maps a font role to a Pango font description and passes icon drawing to the current view, if
 * any.
 */
#include "platform/ui/detail/fonts.h"

#include "platform/ui/detail/node.h"

namespace platform::ui::detail {

const char* fontDescription(FontRole role) { return role == FontRole::SmallCaption ? "Sans 8" : "Sans 9"; }

void drawIcon(cairo_t* cr, int x, int y, StockIcon icon) {
  if (View* v = view()) v->drawIcon(cr, x, y, icon);
}

}  // namespace platform::ui::detail
