/*
 * Builds the curve's type id from its class name.
 */
#include "sound/roll_off_curve.h"

#include "datacompile/rtti/rtti_table.h"

namespace sound {

std::uint32_t RollOffCurve::typeId() const { return datacompile::makeRttiDef("sound::RollOffCurve"); }

}  // namespace sound
