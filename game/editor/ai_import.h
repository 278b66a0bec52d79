#pragma once

#include <cstdint>

#include "core/cstl/singleton.h"
#include "scene/hdl_import.h"

namespace editor {

// The importers of the editor's "AIVolume" and "AIPath" sections: each
// section's record is loaded in place and handed to the AI volume manager
// (the path manager) until the section goes. A section named after the
// setup file it was made from gives the manager its export name. Without
// the manager a section is refused.
class AIVolumesImport : public cstl::Singleton<AIVolumesImport>, public sbf2::HDL_IMPORT {
 public:
  static constexpr const char* kTypeName = "AIVolume";

  AIVolumesImport() : HDL_IMPORT(kTypeName) {}

  bool OnDataImport(sbf2::SBF_LOADER_FAST* loader, std::uint32_t version, void* data, fs::FILE_BIN_READER* reader,
                    std::uint32_t reference, sbf2::DEBUG_INFO* debug) override;
  void OnRelease(sbf2::SBF_LOADER_FAST* loader, std::uint32_t version, void* data, fs::FILE_BIN_READER* reader,
                 std::uint32_t reference) override;
};

class AIPathImport : public cstl::Singleton<AIPathImport>, public sbf2::HDL_IMPORT {
 public:
  static constexpr const char* kTypeName = "AIPath";

  AIPathImport() : HDL_IMPORT(kTypeName) {}

  bool OnDataImport(sbf2::SBF_LOADER_FAST* loader, std::uint32_t version, void* data, fs::FILE_BIN_READER* reader,
                    std::uint32_t reference, sbf2::DEBUG_INFO* debug) override;
  void OnRelease(sbf2::SBF_LOADER_FAST* loader, std::uint32_t version, void* data, fs::FILE_BIN_READER* reader,
                 std::uint32_t reference) override;
};

}  // namespace editor
