#pragma once

#include <cstdint>

#include "app/gprj/hdl_map_init.h"
#include "app/ornp/hdl_timer.h"
#include "core/cstl/singleton.h"

namespace inp {
class EVENT;
class EVENT_GROUP;
}  // namespace inp

namespace cheat {

// Turns cheat key events into onCheatPressed notifications of the game event
// hub, while processing is on: the option "CheatCodes" of the default group
// switches it on at each level load, the scripts at any time, and an unload
// switches it off. The game makes no cheat key events, so unless some are
// given it never raises a notification.
class CheatHandler : public cstl::Singleton<CheatHandler>, public ornp::HDL_TIMER, public gprj::HDL_MAP_INIT {
 public:
  static constexpr std::uint32_t kTimerOrder = 3000;
  static constexpr std::uint32_t kMapInitOrder = 999;
  static constexpr std::int32_t kCodeCount = 10;
  static constexpr const char* kOptionName = "CheatCodes";

  CheatHandler();
  ~CheatHandler() override;
  CheatHandler(const CheatHandler&) = delete;
  CheatHandler& operator=(const CheatHandler&) = delete;

  // Steps the events with dt and raises each active code, 0 to 9 in order.
  void OnTimer(float dt) override;
  bool OnInitMap(const char* path) override;
  void OnReleaseMap() override;
  bool OnMapLoaded(const char* path) override;
  bool IsMapReady() override;
  void OnUnloadMap() override;

  void setProcessing(bool on) { processing = on; }
  bool isProcessing() const { return processing; }

  // Takes a group of cheat key events, deleting the one it had; the codes'
  // events are then set from it. The handler's events go with their group.
  void setEvents(inp::EVENT_GROUP* group);
  // Ignored outside 0 to 9.
  void setEvent(std::int32_t code, inp::EVENT* event);

  inp::EVENT_GROUP* events = nullptr;
  inp::EVENT* codes[kCodeCount] = {};
  bool processing = false;
};

// Event makers for other code's groups: each event joins the group, or is
// freed, giving null, when the group cannot take it.
inp::EVENT* createKeyEvent(inp::EVENT_GROUP* group, std::int32_t deviceKind, std::int32_t key, float press,
                           float release);
inp::EVENT* createRisingEdgeEvent(inp::EVENT_GROUP* group, inp::EVENT* source);
inp::EVENT* createAndEvent(inp::EVENT_GROUP* group, inp::EVENT* a, inp::EVENT* b);

}  // namespace cheat
