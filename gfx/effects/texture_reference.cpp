/*
 * Turns the section number stored in a loaded texture slot into a texture handle in place, logging
 * an error when no texture results.
 */
#include "gfx/effects/texture_reference.h"

#include <cstring>
#include <new>

#include "core/log/log_sink.h"
#include "scene/import_context.h"
#include "gfx/tex/texture_item_importer.h"

namespace gfx {

void resolveTextureReference(datamng::ExtPointerData& slot, const char* what) {
  std::uintptr_t stored = 0;
  std::memcpy(&stored, static_cast<const void*>(&slot), sizeof stored);
  // Constructed afresh and not assigned, because the slot's bytes are a number and no live handle;
  // the number has to be copied out first.
  new (&slot) datamng::ExtPointerData();
  sbf2::ImportContext context = sbf2::currentImportContext();
  if (stored == 0 || !context.loader) return;
  if (stored <= 0xFFFFFFFFu) slot = tex::TextureItemImporter::getTexture(context, static_cast<std::uint32_t>(stored));
  if (slot.isEmpty())
    vel::logSinkf(vel::MSG_ERROR, "gfx", "The texture section 0x%llX of %s is not loaded",
                  static_cast<unsigned long long>(stored), what);
}

}  // namespace gfx
