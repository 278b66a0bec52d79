#pragma once

#include <cstdint>

#include "app/ornp/hdl_timer.h"
#include "app/ornp/hdl_wnd_message.h"
#include "input/inp/handle_input.h"

namespace inp {

inline constexpr std::uint32_t kInputTimerOrder = 140;
inline constexpr std::int32_t kExclusiveSlots = 4;

// The input system's link to the frame loop and the main window: polls every
// device once a frame, follows the application's activation, and keeps the
// input handles with their four exclusive slots.
class HandleInputCollectionImpl : public HandleInputList, public ornp::HDL_TIMER, public ornp::HDL_WND_MESSAGE {
 public:
  HandleInputCollectionImpl();
  ~HandleInputCollectionImpl() override;

  // Gives a slot (0 to 3) to a handle or empties it; the previous holder is told first.
  bool setSlot(std::int32_t slot, HandleInput* handle);
  HandleInput* getSlot(std::int32_t slot) const;
  // Every slot's holder, slot by slot, receives the device list.
  void dispatch(DeviceList* devices);

  void OnTimer(float step) override;
  void OnAppActivate() override;
  void OnAppDeactivate() override;

 private:
  friend class HandleInput;
  HandleInput* slots_[kExclusiveSlots] = {};
};

}  // namespace inp
