#pragma once

#include <cstdint>
#include <vector>

#include "app/gprj/hdl_map_init.h"
#include "core/cstl/singleton.h"
#include "scene/hdl_import.h"

namespace vfx {

struct EffectsHolderData;

// Loads the effect records of "EffectHolder" sections into the manager and
// takes them out again, holders first, when their sections go.
class EffectsHolderImporter : public cstl::Singleton<EffectsHolderImporter>,
                              public sbf2::HDL_IMPORT,
                              public gprj::HDL_MAP_INIT {
 public:
  static constexpr const char* kTypeName = "EffectHolder";
  static constexpr std::uint32_t kVersion = 2;
  static constexpr std::uint32_t kMapInitOrder = 700;

  EffectsHolderImporter() : HDL_IMPORT(kTypeName), HDL_MAP_INIT(kMapInitOrder) {}

  bool OnDataImport(sbf2::SBF_LOADER_FAST* loader, std::uint32_t version, void* data, fs::FILE_BIN_READER* reader,
                    std::uint32_t reference, sbf2::DEBUG_INFO* debug) override;
  // A section it did not load is left alone.
  void OnRelease(sbf2::SBF_LOADER_FAST* loader, std::uint32_t version, void* data, fs::FILE_BIN_READER* reader,
                 std::uint32_t reference) override;
  void OnUnloadMap() override;

  struct Loaded {
    sbf2::SBF_LOADER_FAST* loader;
    std::uint32_t key;
    const void* section;
    const EffectsHolderData* record;
  };
  std::vector<Loaded> loaded;
};

}  // namespace vfx
