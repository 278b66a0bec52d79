#pragma once

#include <cstdint>

#include "app/gprj/hdl_map_init.h"
#include "app/ornp/hdl_timer.h"
#include "core/cstl/singleton.h"
#include "scene/hdl_import.h"

namespace swf {
class MovieInstance;
}

namespace fv {

struct FlashViewerData;

// The level's flash viewer: the "FlashViewer" section (version 1) names a
// movie, which loops from the moment the level has loaded until the section
// is released, ticked every frame and drawn by the frame renderer.
class FlashViewerImport : public sbf2::HDL_IMPORT,
                          public gprj::HDL_MAP_INIT,
                          public ornp::HDL_TIMER,
                          public cstl::Singleton<FlashViewerImport> {
 public:
  static constexpr const char* kTypeName = "FlashViewer";
  static constexpr std::uint32_t kVersion = 1;
  static constexpr std::uint32_t kMapInitOrder = 500;
  static constexpr std::uint32_t kTimerOrder = 600;

  FlashViewerImport();
  ~FlashViewerImport() override;

  bool OnDataImport(sbf2::SBF_LOADER_FAST* loader, std::uint32_t version, void* data, fs::FILE_BIN_READER* reader,
                    std::uint32_t reference, sbf2::DEBUG_INFO* debug) override;
  // The data and the instance go with the section that brought them.
  void OnRelease(sbf2::SBF_LOADER_FAST* loader, std::uint32_t version, void* data, fs::FILE_BIN_READER* reader,
                 std::uint32_t reference) override;
  // A new instance of the data's movie, the whole movie in a loop; one held
  // from an earlier call goes first.
  bool OnMapLoaded(const char* path) override;
  void OnUnloadMap() override {}
  void OnTimer(float step) override;
  // At the instance's stored screen rectangle.
  void render();

  const FlashViewerData* data() const { return data_; }
  swf::MovieInstance* instance() const { return instance_; }

 private:
  void releaseInstance();

  FlashViewerData* data_ = nullptr;
  sbf2::SBF_LOADER_FAST* loader_ = nullptr;
  std::uint32_t reference_ = 0;
  swf::MovieInstance* instance_ = nullptr;
};

}  // namespace fv
