#pragma once

#include <cstdint>

#include "app/gprj/application_base.h"
#include "app/gprj/hdl_map_init.h"
#include "core/cstl/singleton.h"
#include "scene/hdl_import.h"

namespace gfx {
struct Camera;
}

namespace sfx {

struct Sun;

// The suns of the loaded level from its "Sun" sections, drawn by the frame
// renderer after the scene of each view.
class SunSystem : public cstl::Singleton<SunSystem>, public sbf2::HDL_IMPORT, public gprj::HDL_MAP_INIT {
 public:
  static constexpr const char* kTypeName = "Sun";
  static constexpr std::uint32_t kVersion = 1;
  static constexpr std::uint32_t kMapInitOrder = 200;
  static constexpr std::uint32_t kMaxSuns = 10;

  SunSystem() : HDL_IMPORT(kTypeName), HDL_MAP_INIT(kMapInitOrder) {}

  bool OnDataImport(sbf2::SBF_LOADER_FAST* loader, std::uint32_t version, void* data, fs::FILE_BIN_READER* reader,
                    std::uint32_t reference, sbf2::DEBUG_INFO* debug) override;
  // Forgets every sun, then turns the section's image back into its stored form.
  void OnRelease(sbf2::SBF_LOADER_FAST* loader, std::uint32_t version, void* data, fs::FILE_BIN_READER* reader,
                 std::uint32_t reference) override;
  void OnUnloadMap() override { count = 0; }

  // Every kept sun, in load order; view 0 or 1 picks the suns' queries.
  void render(const gfx::Camera& camera, std::uint32_t view);

  Sun* suns[kMaxSuns] = {};
  std::uint32_t count = 0;
};

}  // namespace sfx
