/*
 * Collects the suns of imported sections and draws them for a view. It stores pointers into loaded
 * records, so the list is emptied before a section's image is released.
 */
#include "gfx/sfx/sun_system.h"

#include "core/log/log_sink.h"
#include "datacompile/type/compiled_type.h"
#include "scene/import_context.h"
#include "scene/sbf_loader_fast.h"
#include "gfx/sfx/sun.h"

namespace sfx {

bool SunSystem::OnDataImport(sbf2::SBF_LOADER_FAST* loader, std::uint32_t version, void* data,
                             fs::FILE_BIN_READER* reader, std::uint32_t reference, sbf2::DEBUG_INFO*) {
  Sun* sun = sbf2::importRecordSection<Sun>(loader, version, kVersion, data, reader, reference, "sfx", "Sun");
  if (!sun) return false;
  // A sun beyond the limit of ten still imports successfully but is not kept, so it is not drawn.
  if (count < kMaxSuns) suns[count++] = sun;
  return true;
}

void SunSystem::OnRelease(sbf2::SBF_LOADER_FAST* loader, std::uint32_t, void* data, fs::FILE_BIN_READER* reader,
                          std::uint32_t reference) {
  count = 0;
  sbf2::releaseRecordSection(loader, data, reader, reference);
}

void SunSystem::render(const gfx::Camera& camera, std::uint32_t view) {
  for (std::uint32_t i = 0; i < count; ++i) renderSun(*suns[i], camera, view);
}

}  // namespace sfx
