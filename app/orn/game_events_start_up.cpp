#include "app/orn/game_events_start_up.h"

#include <cstdint>
#include <memory>

#include "app/orn/game_event_manager.h"
#include "core/net/rpc/groups/deferred_direct_call.h"
#include "core/net/rpc/manager.h"

namespace orn {

namespace {

constexpr std::uint32_t kGroupCapacity = 4;
constexpr std::uint32_t kCallBufferSize = 16384;
constexpr std::uint32_t kToLuaSlots = 4;
constexpr std::uint32_t kToLuaRingSize = 16384;
constexpr const char* kToLuaName = "toLua";

std::uint8_t gToLuaRing[kToLuaRingSize];
net::rpc::groups::DeferredDirectCall gToLua{kToLuaSlots, gToLuaRing, kToLuaRingSize};
std::unique_ptr<net::rpc::Manager> gManager;

void stopGameEvents() {
  if (GameEventManager* hub = GameEventManager::get()) hub->leaveGroup();
  GameEventManager::destroy();
  if (gManager) gManager->unregisterGroup(kToLuaName);
  gManager.reset();
}

bool startGameEvents() {
  gManager = std::make_unique<net::rpc::Manager>(kGroupCapacity, kCallBufferSize);
  if (!gManager->registerGroup(kToLuaName, &gToLua)) return false;
  return GameEventManager::create() && GameEventManager::get()->joinGroup(kToLuaName);
}

}  // namespace

gprj::SubsystemEntry gameEventsEntry() {
  return {&startGameEvents, &stopGameEvents, nullptr, nullptr, "Failed to create the game events"};
}

net::rpc::groups::DeferredDirectCall& toLuaGroup() { return gToLua; }

}  // namespace orn
