/*
 * Prepares a particle parameter record for use after loading and takes that work back on release.
 * pass turns the stored texture reference into a live handle, while buildCurveTable interleaves
 * six of the record's curves into one heap table that the record owns. undo frees that table
 * through freeCurveTable. The emission rate and speed curves stay outside the table.
 */
#include "gfx/particle/anim_directional_params.h"

#include <strings.h>

#include <cstring>
#include <new>

#include "core/log/log_sink.h"
#include "datacompile/type/compiled_type.h"
#include "scene/import_context.h"
#include "gfx/tex/texture_item_importer.h"

DATACOMPILE_REGISTER(math::spline::UniformSpline);
DATACOMPILE_REGISTER(part::AnimDirectionalParticleFrame);
DATACOMPILE_REGISTER(part::AnimDirectionalParams);

namespace part {

namespace {

// The position of a name is the value playModeByName returns, so the order must follow PlayMode:
// "cycleplaying" gives 2.
constexpr const char* kPlayModeNames[] = {"Playing", "ReversePlaying", "CyclePlaying", "CycleReversePlaying",
                                          "CycleWithReversePlaying"};

}  // namespace

std::int32_t playModeByName(const char* name) {
  if (!name) return kPlaying;
  for (std::int32_t i = 0; i < static_cast<std::int32_t>(std::size(kPlayModeNames)); ++i)
    if (strcasecmp(name, kPlayModeNames[i]) == 0) return i;
  return kPlaying;
}

void AnimDirectionalParams::pass(AnimDirectionalParams* params) {
  // A section stores its texture's section reference in the handle's slot;
  // it is never a handle, with or without a loader to resolve it.
  std::uintptr_t stored = 0;
  // The raw bytes must be read before the handle is constructed over them. Assigning to the slot
  // without constructing it first would treat the stored reference as a live handle.
  std::memcpy(&stored, static_cast<const void*>(&params->texture), sizeof stored);
  new (&params->texture) datamng::ExtPointerData();
  sbf2::ImportContext context = sbf2::currentImportContext();
  if (stored == 0 || !context.loader) return;
  if (stored <= 0xFFFFFFFFu)
    params->texture = gfx::tex::TextureItemImporter::getTexture(context, static_cast<std::uint32_t>(stored));
  if (params->texture.isEmpty())
    vel::logSinkf(vel::MSG_ERROR, "part", "A particle record's texture section 0x%llX is not loaded",
                  static_cast<unsigned long long>(stored));
}

void AnimDirectionalParams::undo(AnimDirectionalParams* params) { params->freeCurveTable(); }

bool AnimDirectionalParams::buildCurveTable() {
  const math::spline::UniformSpline* curves[] = {redCurve, greenCurve, blueCurve, alphaCurve, sizeCurve,
                                                 accelerationCurve};
  // The first round tests curves[0] for null before its count is used as the common length.
  for (const math::spline::UniformSpline* c : curves)
    if (!c || c->count != curves[0]->count) return false;
  // No sample leaves no frame to copy past the last.
  std::uint32_t count = curves[0]->count;
  if (count == 0) return false;
  auto* table = new (std::nothrow) ParticleCurveTable;
  auto* frames = new (std::nothrow) ParticleCurveFrame[std::size_t{count} + 1];
  if (!table || !frames) {
    delete table;
    delete[] frames;
    return false;
  }
  for (std::uint32_t i = 0; i < count; ++i)
    frames[i] = {redCurve->values[i],  greenCurve->values[i], blueCurve->values[i], alphaCurve->values[i],
                 sizeCurve->values[i], accelerationCurve->values[i], 0};
  frames[count] = frames[count - 1];
  table->frames = frames;
  table->count = count;
  // The old table goes only once the new one is complete, so a failed build leaves the earlier
  // table in place.
  freeCurveTable();
  curveTable = table;
  return true;
}

void AnimDirectionalParams::freeCurveTable() {
  if (!curveTable) return;
  delete[] curveTable->frames;
  delete curveTable;
  curveTable = nullptr;
}

}  // namespace part
