/*
 * Registers the effect record types and does the two jobs that follow reading a record: turning
 * stored particle references into pointers, and finding reasons to refuse the record. A bad
 * particle reference only empties its slot and is logged, while a problem found by
 * effectsHolderDataProblem concerns the whole record.
 */
#include "gfx/vfx/effects_holder_data.h"

#include <strings.h>

#include <cstring>

#include "anim/clip/clip.h"
#include "anim/ext/sequences.h"
#include "core/log/log_sink.h"
#include "datacompile/type/compiled_type.h"
#include "scene/import_context.h"
#include "scene/sbf_loader_fast.h"
#include "scene/sbf_loader_fast_imp.h"
#include "gfx/effects/node_name_index.h"
#include "gfx/particle/anim_directional_params_importer.h"
#include "gfx/scene/scene_node.h"

DATACOMPILE_REGISTER(vfx::EffectsHolderData);
DATACOMPILE_REGISTER(vfx::EffectsHolderAnimationData);
DATACOMPILE_REGISTER(vfx::AnimDirectionalParamsHandler);

namespace vfx {

namespace {

// The root of the referenced section when that section is a particle record's.
void* particleRecordOf(const sbf2::ImportContext& context, std::uint32_t reference) {
  // Each failed lookup returns null, which the caller reports as one error.
  if (!context.loader || !context.loader->loader()) return nullptr;
  std::int32_t section = context.loader->sectionOfReference(reference);
  if (section < 0) return nullptr;
  const char* type = context.loader->loader()->tables().typeName(static_cast<std::uint32_t>(section));
  if (!type || strcasecmp(type, part::AnimDirectionalParamsImporter::kTypeName) != 0) return nullptr;
  // Published only once the importer accepted the record.
  void* root = context.resolveReference(reference);
  return root && context.loader->getReferenceObject(reference) == root ? root : nullptr;
}

}  // namespace

// The slot arrives holding a section reference in place of a pointer. It is cleared before any
// test, so no failing path leaves the number behind to be used as an address.
void AnimDirectionalParamsHandler::pass(AnimDirectionalParamsHandler* handler) {
  std::uintptr_t stored = reinterpret_cast<std::uintptr_t>(handler->slot);
  handler->slot = nullptr;
  // Zero is an empty slot and passes silently. A wider value is reported because the cast below
  // would cut it: 0x100000005 would become 5 and name a different section.
  if (stored == 0 || stored > 0xFFFFFFFFu) {
    if (stored) vel::logSinkf(vel::MSG_ERROR, "vfx", "An effect's particle reference 0x%llX names no section",
                              static_cast<unsigned long long>(stored));
    return;
  }
  handler->slot = particleRecordOf(sbf2::currentImportContext(), static_cast<std::uint32_t>(stored));
  if (!handler->slot)
    vel::logSinkf(vel::MSG_ERROR, "vfx", "An effect's particle section 0x%llX is not a loaded particle record",
                  static_cast<unsigned long long>(stored));
}

// Names are later looked up as C strings, so each needs its terminator inside the array: 31
// characters pass, 32 do not.
const char* effectsHolderDataProblem(const EffectsHolderData& data) {
  if (data.particleCount > EffectsHolderData::kMaxParticles) return "it has more than 8 particle items";
  for (std::uint32_t i = 0; i < data.attachmentCount; ++i)
    if (!std::memchr(data.attachments[i].name, 0, EffectsHolderAttachment::kNameBytes))
      return "an attachment name is not terminated inside its 32 bytes";
  return nullptr;
}

}  // namespace vfx
