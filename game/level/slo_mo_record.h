#pragma once

#include <cstdint>

#include "scene/records/descr.h"

namespace game {

// A level's slow-motion parameters, as its scene stores them.
struct SloMoData {
  std::int32_t forceSloMo;  // not 0: slow motion stays on
  float EnterDegree;        // tilt, in degrees, that starts it above EnterHeight
  float EnterHeight;
  float ExitHeight;         // it stays on while the car is higher than this
  float FadeTime;           // seconds to blend fully in or out
  float TimeCoef;           // game-time scale at full effect
  float MinDuration;
  float BlurAmount;         // camera blur added at full effect
  float a0, a1, a2, a3;     // colour correction blended in with the effect
  float b0, b1, b2, b3;
};
static_assert(sizeof(SloMoData) == 64);

class DescrSloMoData : public sei::DESCR<SloMoData> {
 public:
  static constexpr std::uint32_t kVersion = 7;
  const char* name() const override { return "SloMo"; }
  std::uint32_t version() const override { return kVersion; }
  void visit(sei::USER* user, SloMoData* record) override;
};

}  // namespace game
