#pragma once

#include <cstdint>

#include "app/ornp/hdl_timer.h"
#include "core/cstl/singleton.h"
#include "scene/hdl_import.h"

namespace vfx_stub {

// A marker section: a level that carries one has every loaded effect record
// made on each of its props, once, on the first tick the level has them.
class VfxStubImport : public cstl::Singleton<VfxStubImport>, public sbf2::HDL_IMPORT, public ornp::HDL_TIMER {
 public:
  static constexpr const char* kTypeName = "VfxStub";
  static constexpr std::uint32_t kVersion = 2;
  static constexpr std::uint32_t kTimerOrder = 501;

  // What a tick asks for: the level's effects on each of its props, true once
  // the level has its props.
  using CreateEffects = bool (*)();
  static bool createLevelEffects();

  explicit VfxStubImport(CreateEffects createEffects = &createLevelEffects);

  // Nothing is loaded: the section only says it is there.
  bool OnDataImport(sbf2::SBF_LOADER_FAST* loader, std::uint32_t version, void* data, fs::FILE_BIN_READER* reader,
                    std::uint32_t reference, sbf2::DEBUG_INFO* debug) override;
  // The next level's stub makes its effects again.
  void OnRelease(sbf2::SBF_LOADER_FAST* loader, std::uint32_t version, void* data, fs::FILE_BIN_READER* reader,
                 std::uint32_t reference) override;
  void OnTimer(float step) override;

  bool present() const { return present_; }
  bool done() const { return done_; }

 private:
  CreateEffects createEffects_;
  bool done_ = false;
  bool present_ = false;
};

}  // namespace vfx_stub
