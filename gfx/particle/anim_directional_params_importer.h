#pragma once

#include <cstdint>

#include "core/cstl/singleton.h"
#include "scene/hdl_import.h"

namespace part {

struct AnimDirectionalParams;

// The importer of "AnimDirectionalParams" sections: each holds the compiled
// image of one parameter record, published as the section's reference
// object once its curve table is built and its atlas frames are in the image.
class AnimDirectionalParamsImporter : public sbf2::HDL_IMPORT, public cstl::Singleton<AnimDirectionalParamsImporter> {
 public:
  static constexpr const char* kTypeName = "AnimDirectionalParams";
  static constexpr std::uint32_t kVersion = 22;

  AnimDirectionalParamsImporter() : HDL_IMPORT(kTypeName) {}

  bool OnDataImport(sbf2::SBF_LOADER_FAST* loader, std::uint32_t version, void* data, fs::FILE_BIN_READER* reader,
                    std::uint32_t reference, sbf2::DEBUG_INFO* debug) override;
  // Turns the image back into its stored form, which frees the curve table.
  void OnRelease(sbf2::SBF_LOADER_FAST* loader, std::uint32_t version, void* data, fs::FILE_BIN_READER* reader,
                 std::uint32_t reference) override;
};

}  // namespace part
