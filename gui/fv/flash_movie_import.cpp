/*
 * Loads a movie section and accepts it only after checking its contents. The base importer loads
 * and registers the records, then the image is inspected and the movie checked against it; a
 * failure at either step undoes the load. movieOf() finds the registered root for a loader and
 * reference.
 */
#include "gui/fv/flash_movie_import.h"

#include <cstdio>

#include "datacompile/image/image_relocator.h"
#include "fs/streams/file_bin_reader.h"
#include "gui/swf/movie_check.h"

namespace fv {

bool FlashMovieImport::OnDataImport(sbf2::SBF_LOADER_FAST* loader, std::uint32_t version, void* data,
                                    fs::FILE_BIN_READER* reader, std::uint32_t reference, sbf2::DEBUG_INFO* debug) {
  if (!reader) return false;
  const std::int64_t start = reader->Tell();
  if (!DatacompileMultiImporter::OnDataImport(loader, version, data, reader, reference, debug)) return false;
  char name[48];
  std::snprintf(name, sizeof name, "FlashMovie section 0x%X", reference);
  datacompile::ImageRelocator image;
  swf::FlashInstanceCreationData* root = movieOf(loader, reference);
  if (root &&
      sbf2::inspectDatacompileData(data, static_cast<std::size_t>(start),
                                   static_cast<std::size_t>(reader->GetFileSize()), &image) &&
      swf::checkMovie(image, *root, name))
    return true;
  // Unloading reads from the section's start, so the reader goes back there first. Without the
  // unload, movieOf() would keep returning a refused movie.
  reader->Seek(start, fs::FS_SEEK_SET);
  unloadSection(loader, reference, data, reader);
  return false;
}

swf::FlashInstanceCreationData* FlashMovieImport::movieOf(sbf2::SBF_LOADER_FAST* loader,
                                                          std::uint32_t reference) const {
  std::int32_t at = findEntry(loader, reference);
  return at < 0 ? nullptr : entryAt(static_cast<std::uint32_t>(at)).data;
}

}  // namespace fv
