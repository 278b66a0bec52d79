#pragma once

#include "sound/system.h"

namespace sound::null {

// A device that takes every call and plays nothing.
class NullSoundDevice : public System {
 public:
  bool init() override { return true; }
  void update(float) override {}
  SoundResource* createSoundResource(const char* fileName, std::int32_t kind) override;
  SoundListener* getListener() override { return nullptr; }
  RollOffCurve* createRollOffCurve() override;
};

}  // namespace sound::null
