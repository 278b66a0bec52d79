/*
 * Decides whether slow motion should hold, fades a weight accordingly and turns the weight into a
 * time factor. The weight and time belong to the caller.
 */
#include "game/level/slo_mo.h"

#include <algorithm>

#include "game/ports/vehicles.h"

namespace game {

float slowMotionFactor(const SloMoData* preset, float weight) {
  if (!preset || !(weight > kSlowMotionEpsilon)) return 1.0f;
  // With TimeCoef 0.25 and weight 0.5 the factor is 1 - 0.75 × 0.5 = 0.625.
  return 1.0f + (preset->TimeCoef - 1.0f) * weight;
}

bool slowMotionTrigger(const SloMoData* preset, float slowMotionTime, ports::Vehicles* vehicles, Vehicle* vehicle) {
  if (!preset) return false;
  if (preset->forceSloMo != 0) return true;
  if (!vehicles || !vehicle) return false;
  if (slowMotionTime > kSlowMotionEpsilon) return vehicles->isHigherAboveGroundThan(vehicle, preset->ExitHeight);
  return vehicles->maxRotationAngleDeg(vehicle) > preset->EnterDegree &&
         vehicles->isHigherAboveGroundThan(vehicle, preset->EnterHeight);
}

void advanceSlowMotion(const SloMoData& preset, bool trigger, float dt, float& weight, float& time) {
  if (preset.FadeTime > kSlowMotionEpsilon) {
    // With FadeTime 2 and dt 0.5 the weight moves by 0.25 a step.
    float change = dt / preset.FadeTime;
    weight = std::clamp(trigger ? weight + change : weight - change, 0.0f, 1.0f);
  } else {
    weight = trigger ? 1.0f : 0.0f;
  }
  time = trigger ? time + dt : 0.0f;
}

}  // namespace game
