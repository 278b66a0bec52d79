#pragma once

#include "datamng/ext_pointer_data.h"

namespace gfx::tex {
class Texture;
}

namespace gfx {

// A loaded record's texture slot holds the reference of the "TexItem"
// section it names, never a handle: the slot becomes the handle of that
// section's texture, empty (and reported for what) when the section is not
// loaded or there is no loader.
void resolveTextureReference(datamng::ExtPointerData& slot, const char* what);

// The texture a resolved slot holds, or null.
inline tex::Texture* textureOf(const datamng::ExtPointerData& slot) {
  return static_cast<tex::Texture*>(slot.get());
}

}  // namespace gfx
