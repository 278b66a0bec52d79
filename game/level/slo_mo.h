#pragma once

#include "core/cstl/singleton.h"
#include "scene/records/obj_importer.h"
#include "game/level/slo_mo_record.h"

namespace game {

class Vehicle;

namespace ports {
class Vehicles;
}

// The slow-motion parameters of the loaded level: the record of its "SloMo"
// section from import to release, null without one (no slow motion).
class SloMo : public cstl::Singleton<SloMo>, public sei::HDL_IMPORT<DescrSloMoData> {
 public:
  bool OnDataImport(SloMoData* record, void**) override {
    current_ = record;
    return true;
  }
  // Whichever record is passed.
  void OnRelease(SloMoData*) override { current_ = nullptr; }

  const SloMoData* current() const { return current_; }
  // The current preset, null when there is no slow-motion object or no record.
  static const SloMoData* preset() { return exists() ? get()->current_ : nullptr; }

 private:
  SloMoData* current_ = nullptr;
};

// Below this a weight, time or fade counts as zero.
inline constexpr float kSlowMotionEpsilon = 1e-6f;

// The game step's factor: 1 + (TimeCoef - 1) × weight with a preset and a
// weight above zero, else 1.
float slowMotionFactor(const SloMoData* preset, float weight);

// Whether the camera vehicle holds slow motion: forced; or, once running
// (time above zero), while it is higher above the ground than ExitHeight;
// otherwise when it turned more than EnterDegree and is higher than
// EnterHeight. Both comparisons strict; false without a preset or vehicle.
bool slowMotionTrigger(const SloMoData* preset, float slowMotionTime, ports::Vehicles* vehicles, Vehicle* vehicle);

// The weight fades by dt / FadeTime towards the trigger, clamped to [0, 1]
// (a FadeTime of zero jumps); the time counts how long the trigger held.
void advanceSlowMotion(const SloMoData& preset, bool trigger, float dt, float& weight, float& time);

}  // namespace game
