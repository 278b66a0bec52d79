#include "gfx/sfx/sun_system.h"

#include "core/log/log_sink.h"
#include "datacompile/type/compiled_type.h"
#include "scene/import_context.h"
#include "scene/sbf_loader_fast.h"
#include "gfx/sfx/sun.h"

namespace sfx {

bool SunSystem::OnDataImport(sbf2::SBF_LOADER_FAST* loader, std::uint32_t version, void* data,
                             fs::FILE_BIN_READER* reader, std::uint32_t reference, sbf2::DEBUG_INFO*) {
  if (version != kVersion) {
    vel::logSinkf(vel::MSG_ERROR, "sfx", "A \"Sun\" section of version %u is declined (version %u is read)", version,
                  kVersion);
    return false;
  }
  Sun* sun = sbf2::loadDatacompileData<Sun>(loader, data, reader, reference);
  if (!sun) {
    vel::logSinkf(vel::MSG_ERROR, "sfx", "A \"Sun\" section whose image is refused");
    return false;
  }
  if (count < kMaxSuns) suns[count++] = sun;
  return true;
}

void SunSystem::OnRelease(sbf2::SBF_LOADER_FAST* loader, std::uint32_t, void* data, fs::FILE_BIN_READER* reader,
                          std::uint32_t reference) {
  count = 0;
  sbf2::setReferenceRootOf(loader, reference, nullptr);
  sbf2::unloadDatacompileData(data, reader);
}

void SunSystem::render(const gfx::Camera& camera, std::uint32_t view) {
  for (std::uint32_t i = 0; i < count; ++i) renderSun(*suns[i], camera, view);
}

}  // namespace sfx
