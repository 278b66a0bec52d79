/*
 * Reports cheat codes to the game event manager by number when their input events become active. A
 * caller installs an event group with setEvents, then binds its events to codes with setEvent.
 * Loading a map reads an option that turns processing on or off, unloading turns it off, and the
 * timer steps the group only while it is on. The free functions at the end build the key, edge and
 * combined events for such a group.
 */
#include "game/cheat/cheat_handler.h"

#include "app/orn/game_event_manager.h"
#include "app/vels/options.h"
#include "core/mem/allocation.h"
#include "input/inp/event_combinators.h"
#include "input/inp/event_group.h"
#include "input/inp/event_key.h"

namespace cheat {

CheatHandler::CheatHandler()
    : ornp::HDL_TIMER(kTimerOrder, ornp::getTimerCollection()), gprj::HDL_MAP_INIT(kMapInitOrder) {}

CheatHandler::~CheatHandler() { setEvents(nullptr); }

// Takes ownership of the group and deletes the previous one. The codes are cleared first so that
// none points into the deleted group, which is why setEvent has to come after this call. Passing
// the current group again keeps its codes.
void CheatHandler::setEvents(inp::EVENT_GROUP* group) {
  if (events == group) return;
  for (inp::EVENT*& event : codes) event = nullptr;
  mem::deleteFromPool(events, mem::getSystemDefaultPool(), mem::ownCodeAddress());
  events = group;
}

void CheatHandler::setEvent(std::int32_t code, inp::EVENT* event) {
  if (code >= 0 && code < kCodeCount) codes[code] = event;
}

void CheatHandler::OnTimer(float dt) {
  if (!events || !processing) return;
  // The group is stepped before the codes are tested, so they see this step's input.
  events->update(dt);
  // Several codes can be reported in one step. Without an event manager they are dropped.
  for (std::int32_t code = 0; code < kCodeCount; ++code) {
    if (!codes[code] || !codes[code]->isActive()) continue;
    if (orn::GameEventManager* hub = orn::GameEventManager::get()) hub->onCheatPressed(code);
  }
}

bool CheatHandler::OnInitMap(const char*) { return true; }
void CheatHandler::OnReleaseMap() {}

bool CheatHandler::OnMapLoaded(const char*) {
  // Starting from zero leaves processing off if the option call writes nothing.
  std::int32_t value = 0;
  vels::getIntOption(nullptr, kOptionName, &value);
  processing = value != 0;
  return true;
}

bool CheatHandler::IsMapReady() { return true; }
void CheatHandler::OnUnloadMap() { processing = false; }

inp::EVENT* createKeyEvent(inp::EVENT_GROUP* group, std::int32_t deviceKind, std::int32_t key, float press,
                           float release) {
  inp::EVENT_KEY* event = nullptr;
  inp::EVENT_KEY::create(group, &event, deviceKind, key, press, release);
  return event;
}

inp::EVENT* createRisingEdgeEvent(inp::EVENT_GROUP* group, inp::EVENT* source) {
  return inp::keepIfRegistered(new (MEM_NEW_IN(mem::getSystemDefaultPool())) inp::EVENT_SINGLE_FRONT(group, source));
}

inp::EVENT* createAndEvent(inp::EVENT_GROUP* group, inp::EVENT* a, inp::EVENT* b) {
  return inp::keepIfRegistered(new (MEM_NEW_IN(mem::getSystemDefaultPool())) inp::EVENT_AND(group, a, b));
}

}  // namespace cheat
