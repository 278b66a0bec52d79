#pragma once

#include "core/cstl/singleton.h"
#include "scene/hdl_import.h"

namespace game {

// Takes the scene files' "StubSection" sections, of any version, and reads nothing of them.
class EIStubImport : public cstl::Singleton<EIStubImport>, public sbf2::HDL_IMPORT {
 public:
  static constexpr const char* kTypeName = "StubSection";

  EIStubImport() : HDL_IMPORT(kTypeName) {}

  bool OnDataImport(sbf2::SBF_LOADER_FAST* loader, std::uint32_t version, void* data, fs::FILE_BIN_READER* reader,
                    std::uint32_t reference, sbf2::DEBUG_INFO* debug) override;
};

}  // namespace game
