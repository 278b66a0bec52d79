#pragma once

#include <cstdint>
#include <vector>

#include <lua.hpp>

#include "app/orn/game_event_handler.h"
#include "bindings/events/script_events.h"

namespace lua::vm {
class State;
}
namespace lua::wrap {
struct ObjectHandle;
}
namespace widget::gui {
class NavigationWidget;
}

namespace orn::luawrap {

// The messenger slots, one per script event, in the script class's order.
enum class Slot : std::int32_t {
#define ORN_SLOT(name) name,
  ORN_SCRIPT_EVENTS(ORN_SLOT)
#undef ORN_SLOT
  kCount,
  // The hub's event without a script name: it keeps the base's empty body.
  onMPGameInitAndStartGame = -1,
};

// A game-event handler that passes each event on to the script function of
// its messenger, in a protected call with the event's arguments; an event
// without a messenger costs one test. It keeps the messengers it was given
// alive, and lives no longer than its script state: its destruction takes it
// out of the hub and out of every navigation widget that reports to it, and
// the state's close destroys every bridge the state still has.
class GameEventHandler : public orn::GameEventHandler {
 public:
  static constexpr std::int32_t kSlotCount = static_cast<std::int32_t>(Slot::kCount);

  // Built while the script's new handle is on top of L's stack.
  explicit GameEventHandler(lua_State* L);
  ~GameEventHandler() override;
  GameEventHandler(const GameEventHandler&) = delete;
  GameEventHandler& operator=(const GameEventHandler&) = delete;

#define ORN_BRIDGE_EVENT(name, params, args) void name params override;
  ORN_SIGNAL_EVENTS(ORN_BRIDGE_EVENT)
  ORN_GAME_EVENTS(ORN_BRIDGE_EVENT)
  ORN_VIDEO_EVENTS(ORN_BRIDGE_EVENT)
  ORN_NAVIGATION_EVENTS(ORN_BRIDGE_EVENT)
  ORN_LOBBY_EVENTS(ORN_BRIDGE_EVENT)
#undef ORN_BRIDGE_EVENT

  // "_luawrap_" + event + "Messenger": the messenger handle it was given, or nil.
  static int pushMessenger(lua_State* L, GameEventHandler* self, Slot slot);
  // Takes the value on top: a messenger, or nil to switch the event off;
  // anything else raises a script error.
  static void setMessenger(lua_State* L, GameEventHandler* self, Slot slot);

  // Notes a navigation widget that now reports its extended events here, so
  // that the destruction detaches it while it still does.
  void noteReportingWidget(widget::gui::NavigationWidget* widget);

  // The bridges that belong to the state, in the hub or not.
  static int countOf(const lua::vm::State* state);

 private:
  friend int destroyBridgesOf(lua_State* L);
  template <Slot S, typename... A>
  void deliver(A... args);
  void releaseMessenger(std::int32_t slot);

  lua::vm::State* state_;
  lua_State* main_;
  // The handle that owns it when the script does; cleared when the state's
  // close destroys the bridge first.
  lua::wrap::ObjectHandle* localHandle_ = nullptr;
  int messengerRef_[kSlotCount];
  std::vector<widget::gui::NavigationWidget*> reportingWidgets_;
  GameEventHandler* previous_ = nullptr;
  GameEventHandler* next_ = nullptr;
};

// Installs the destruction of the state's remaining bridges at its close.
void watchEventBridges(lua_State* L);

}  // namespace orn::luawrap
