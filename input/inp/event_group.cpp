#include "input/inp/event_group.h"

namespace inp {

EVENT_GROUP::EVENT_GROUP(DeviceList* devices, std::int32_t capacity)
    : ornp::COLLECTION<EVENT>(capacity), hasDevices_(devices != nullptr), devices_(devices) {}

void EVENT_GROUP::update(float frameTime) {
  ++stamp_;
  frameTime_ = frameTime;
  for (std::int32_t i = 0; i < GetCount(); ++i) {
    EVENT* event = GetAt(i);
    if (event) event->refresh();
  }
}

void EVENT_GROUP::resetAll() {
  for (std::int32_t i = 0; i < GetCount(); ++i)
    if (EVENT* event = GetAt(i)) event->clear();
}

}  // namespace inp
