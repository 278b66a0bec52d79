#pragma once

#include "math/types/matrix44.h"
#include "math/types/vector4.h"

namespace game {

// The transform stood up along up (a unit vector): its forward axis with the
// up component taken out, the side axis square to both, the translation
// kept. A forward that lies along up leaves nothing to keep, so the side
// axis is flattened instead and the forward follows from it.
math::Matrix44 uprightOrientation(const math::Matrix44& transform, const math::Vector4& up);

}  // namespace game
