#pragma once

#include <cstdint>

#include "scene/records/descr.h"

namespace vdm {

inline constexpr std::int32_t kVibraActions = 8;

// One vibration action of a level: a big-motor envelope and a small motor
// that runs after a delay.
struct VibraActionData {
  std::int32_t Action;       // 0 to 7
  float BrakingTimeB;        // fall
  float AccTimeB;            // rise
  float RotateTimeB;         // hold at full power
  std::int32_t MaxPowerB;    // 0 to 255
  float DelayTimeS;
  float RotateTimeS;
  std::int32_t PatternActive;  // set while it plays this frame
  std::int32_t AddOnce;        // not restarted while it plays
  // The rest of the record as levels store it; no field describes it.
  std::uint32_t tail[3] = {};
};

class DescrVibraActionData : public sei::DESCR<VibraActionData> {
 public:
  const char* name() const override { return "VibraActionData"; }
  std::uint32_t version() const override { return 4; }
  // Records met while no vibration system takes them are ignored unreported.
  bool OnIsImportRequired() const override { return false; }
  void visit(sei::USER* user, VibraActionData* record) override;
};

}  // namespace vdm
