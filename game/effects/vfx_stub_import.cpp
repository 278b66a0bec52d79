/*
 * Arms on import of the marker section, then calls the creation callback on each tick until it
 * returns true; release disarms it.
 */
#include "game/effects/vfx_stub_import.h"

#include "core/log/log_level.h"
#include "core/log/log_sink.h"
#include "game/level/level.h"

namespace vfx_stub {

bool VfxStubImport::createLevelEffects() {
  // False while no level exists, which makes OnTimer ask again on the next tick.
  return game::Level::exists() && game::Level::get()->createEnvironmentEffects();
}

VfxStubImport::VfxStubImport(CreateEffects createEffects)
    : HDL_IMPORT(kTypeName), HDL_TIMER(kTimerOrder, ornp::getTimerCollection()), createEffects_(createEffects) {}

bool VfxStubImport::OnDataImport(sbf2::SBF_LOADER_FAST*, std::uint32_t version, void*, fs::FILE_BIN_READER*,
                                 std::uint32_t, sbf2::DEBUG_INFO*) {
  if (version != kVersion) {
    vel::logSinkf(vel::MSG_ERROR, "vfx_stub", "a \"%s\" section of version %u is refused (not %u)", kTypeName,
                  version, kVersion);
    return false;
  }
  present_ = true;
  return true;
}

void VfxStubImport::OnRelease(sbf2::SBF_LOADER_FAST*, std::uint32_t, void*, fs::FILE_BIN_READER*, std::uint32_t) {
  present_ = false;
  done_ = false;
}

void VfxStubImport::OnTimer(float) {
  if (!present_ || done_) return;
  // A false result leaves done_ clear, so the call is repeated; after a true one, ticks return
  // early.
  done_ = createEffects_();
}

}  // namespace vfx_stub
