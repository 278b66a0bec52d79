/*
 * Turns two key combinations into events of a given group and polls them from a timer. setEvents
 * must supply a group before anything happens; OnTimer then updates it and reads the first
 * combination, while the map callbacks switch the polling on and off.
 */
#include "game/occlusion2/debug_key_handler.h"

#include "core/mem/allocation.h"
#include "game/cheat/cheat_handler.h"
#include "game/occlusion2/importer.h"
#include "input/inp/device.h"
#include "input/inp/device_keyboard.h"
#include "input/inp/event_group.h"

namespace game::occlusion2 {

namespace {

// A rising edge of the key while Caps Lock is held.
inp::EVENT* withCapsLock(inp::EVENT_GROUP* group, std::uint8_t key) {
  using DebugKeys = DebugKeyHandler;
  inp::EVENT* pressed = cheat::createKeyEvent(group, inp::kKeyboard, inp::keyboardChannelOfKey(key), DebugKeys::kPress,
                                              DebugKeys::kRelease);
  inp::EVENT* held = cheat::createKeyEvent(group, inp::kKeyboard, inp::keyboardChannelOfKey(DebugKeys::kKeyCapsLock),
                                           DebugKeys::kPress, DebugKeys::kRelease);
  // The edge is taken of the key alone, so holding it down toggles once and not on every tick. If
  // one of the events cannot be made, there is no combination.
  inp::EVENT* edge = pressed ? cheat::createRisingEdgeEvent(group, pressed) : nullptr;
  return edge && held ? cheat::createAndEvent(group, edge, held) : nullptr;
}

}  // namespace

DebugKeyHandler::DebugKeyHandler()
    : ornp::HDL_TIMER(kTimerOrder, ornp::getTimerCollection()), gprj::HDL_MAP_INIT(kMapInitOrder) {}

DebugKeyHandler::~DebugKeyHandler() { setEvents(nullptr); }

void DebugKeyHandler::setEvents(inp::EVENT_GROUP* group) {
  // Giving the same group again must stop here, or the group would be deleted and then kept.
  if (events_ == group) return;
  combinations_[0] = combinations_[1] = nullptr;
  mem::deleteFromPool(events_, mem::getSystemDefaultPool(), mem::ownCodeAddress());
  events_ = group;
  if (!group) return;
  combinations_[0] = withCapsLock(group, kKeyN);
  combinations_[1] = withCapsLock(group, kKeyM);
}

void DebugKeyHandler::OnTimer(float dt) {
  if (!events_ || !enabled_) return;
  // The update comes before isActive, so the combination is read in its state for this tick.
  events_->update(dt);
  // The second combination has no action.
  if (combinations_[0] && combinations_[0]->isActive())
    if (Importer* importer = Importer::get()) importer->toggleCapture(0);
}

bool DebugKeyHandler::OnInitMap(const char*) { return true; }
void DebugKeyHandler::OnReleaseMap() {}
bool DebugKeyHandler::OnMapLoaded(const char*) {
  // The flag also starts at 1, so the keys are off only between an unload and the next load.
  enabled_ = 1;
  return true;
}
bool DebugKeyHandler::IsMapReady() { return true; }
void DebugKeyHandler::OnUnloadMap() { enabled_ = 0; }

}  // namespace game::occlusion2
