/*
 * Draws from the two corners in screen fractions, so the camera plays no part.
 */
#include "gfx/ornd/rect.h"

#include "gfx/ornd/screen_draw.h"

namespace ornd {

namespace {
DummyHolder<Rect> gDummy;
}

Rect* Rect::dummy() { return gDummy.dummy; }

void Rect::draw(const gfx::Camera*) { drawScreenRect(first.x, first.y, second.x, second.y, color, solid != 0); }

}  // namespace ornd
