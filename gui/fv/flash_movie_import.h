#pragma once

#include <cstdint>

#include "datacompile/type/compiled_type.h"
#include "gui/swf/charaster.h"
#include "gui/swf/records.h"
#include "scene/datacompile_multi_importer.h"

namespace fv {

// The importer of "FlashMovie" sections (version 1): a movie's records as a
// stream-form image, for the flash viewers of the same scene. A movie that
// breaks the player's rules is refused, as a movie file would be.
class FlashMovieImport
    : public sbf2::ext::DatacompileMultiImporter<FlashMovieImport, swf::FlashInstanceCreationData, 64> {
 public:
  static constexpr const char* kTypeName = "FlashMovie";
  static constexpr std::uint32_t kVersion = 1;

  FlashMovieImport() : DatacompileMultiImporter(kTypeName, kVersion) {}

  bool OnDataImport(sbf2::SBF_LOADER_FAST* loader, std::uint32_t version, void* data, fs::FILE_BIN_READER* reader,
                    std::uint32_t reference, sbf2::DEBUG_INFO* debug) override;

  // The movie of that section, null when it holds none.
  swf::FlashInstanceCreationData* movieOf(sbf2::SBF_LOADER_FAST* loader, std::uint32_t reference) const;
};

}  // namespace fv
