#pragma once

#include <cstdint>

#include "app/ornp/collection.h"
#include "input/inp/event.h"

namespace inp {

class DeviceList;

// The events of one owner: it owns them, stamps the frames and updates them in
// slot order. Events come from the system default pool.
class EVENT_GROUP : public ornp::COLLECTION<EVENT> {
 public:
  EVENT_GROUP(DeviceList* devices, std::int32_t capacity);

  const char* GetOwnName() const { return "InputEvents"; }

  // Advances the stamp and updates every event not yet refreshed in this frame.
  void update(float frameTime);
  // Every event inactive with x = y = 0.
  void resetAll();

  DeviceList* getDevices() const { return devices_; }
  bool hasDevices() const { return hasDevices_; }
  std::uint32_t getStamp() const { return stamp_; }
  float getFrameTime() const { return frameTime_; }

 private:
  bool hasDevices_;
  DeviceList* devices_;
  std::uint32_t stamp_ = 0;
  float frameTime_ = 0.0f;
};

}  // namespace inp
