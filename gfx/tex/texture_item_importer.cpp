/*
 * Imports texture sections and remembers which objects came from them. An import publishes the
 * loaded record under its reference and adds it to a set; a release takes both back; a lookup
 * gives a handle only for an object in that set.
 */
#include "gfx/tex/texture_item_importer.h"

#include "core/log/log_sink.h"
#include "scene/sbf_loader_fast.h"
#include "gfx/tex/texture.h"

namespace gfx::tex {

bool TextureItemImporter::OnDataImport(sbf2::SBF_LOADER_FAST* loader, std::uint32_t kind, void* data,
                                       fs::FILE_BIN_READER* reader, std::uint32_t reference, sbf2::DEBUG_INFO*) {
  if (kind != kKind) {
    vel::logSinkf(vel::MSG_ERROR, "gfx", "A \"TexItem\" section of kind 0x%X is declined", kind);
    return false;
  }
  win32::Texture* texture = sbf2::loadDatacompileData<win32::Texture>(loader, data, reader, reference);
  if (!texture) return false;
  loader->setReferenceObject(reference, texture);
  imported_.insert(texture);
  return true;
}

void TextureItemImporter::OnRelease(sbf2::SBF_LOADER_FAST* loader, std::uint32_t, void* data,
                                    fs::FILE_BIN_READER* reader, std::uint32_t reference) {
  if (loader) {
    // The root is looked up through the reference, so it must leave the set before the reference
    // is cleared.
    imported_.erase(loader->getReferenceRoot(reference));
    loader->setReferenceObject(reference, nullptr);
  }
  sbf2::releaseRecordSection(loader, data, reader, reference);
}

datamng::ExtPointerData TextureItemImporter::getTexture(const sbf2::ImportContext& context, std::uint32_t reference) {
  datamng::ExtPointerData handle;
  void* root = context.resolveReference(reference);
  // The root carries no type. Being in the set is what proves that it is a win32::Texture and
  // makes the casts below valid.
  if (root && exists() && get()->imported_.count(root))
    handle.setStatic(static_cast<tex::Texture*>(static_cast<win32::Texture*>(root)));
  return handle;
}

}  // namespace gfx::tex
