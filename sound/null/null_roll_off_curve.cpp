/*
 * release deletes the curve through the sound system's memory pool, so the pointer is dead
 * afterwards.
 */
#include "sound/null/null_roll_off_curve.h"

#include "core/mem/allocation.h"
#include "sound/system.h"

namespace sound::null {

void NullRollOffCurve::release() { mem::deleteFromPool(this, getMemoryPool(), mem::ownCodeAddress()); }

}  // namespace sound::null
