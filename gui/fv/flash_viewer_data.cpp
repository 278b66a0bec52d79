/*
 * Turns the section reference stored in a viewer's movie slot into a pointer to the loaded movie,
 * while the viewer is being imported.
 */
#include "gui/fv/flash_viewer_data.h"

#include <cstdint>

#include "core/log/log_sink.h"
#include "datacompile/type/compiled_type.h"
#include "gui/fv/flash_movie_import.h"
#include "scene/import_context.h"

namespace fv {

void FlashViewerData::pass(FlashViewerData* data) {
  const auto stored = reinterpret_cast<std::uintptr_t>(data->movie);
  // Cleared before any lookup, so every failing path leaves null and not a number posing as a
  // pointer.
  data->movie = nullptr;
  sbf2::ImportContext context = sbf2::currentImportContext();
  // References are 32 bits wide; a larger value in a 64-bit slot would be cut down to some other
  // section's number.
  if (stored != 0 && stored <= 0xFFFFFFFFu) {
    const auto reference = static_cast<std::uint32_t>(stored);
    void* root = context.resolveReference(reference);
    // Only a root the movie importer loaded and checked is a movie.
    if (root && FlashMovieImport::exists() && FlashMovieImport::get()->movieOf(context.loader, reference) == root)
      data->movie = static_cast<swf::FlashInstanceCreationData*>(root);
  }
  if (!data->movie)
    vel::logSinkf(vel::MSG_ERROR, "fv", "A flash viewer's movie reference 0x%llX names no loaded movie section",
                  static_cast<unsigned long long>(stored));
}

}  // namespace fv

DATACOMPILE_REGISTER(fv::FlashViewerData);
