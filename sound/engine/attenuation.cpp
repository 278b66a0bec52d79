/*
 * Builds the device's roll-off curve from the designed points in pass and releases it in undo.
 */
#include "sound/engine/attenuation.h"

#include "datacompile/type/compiled_type.h"
#include "sound/roll_off_curve.h"
#include "sound/system.h"

namespace sound::engine {

DATACOMPILE_REGISTER(Attenuation);

void Attenuation::pass(Attenuation* a) {
  a->rollOff = isDeviceCreated() ? createRollOffCurve() : nullptr;
  if (!a->rollOff) return;
  // A record without a designed curve still gets a device curve, set with no points.
  if (a->curve)
    a->rollOff->setPoints(a->curve->points, a->curve->count);
  else
    a->rollOff->setPoints(nullptr, 0);
}

void Attenuation::undo(Attenuation* a) {
  if (a->rollOff) a->rollOff->release();
  // Cleared so that a repeated undo does not release the curve twice.
  a->rollOff = nullptr;
}

}  // namespace sound::engine
