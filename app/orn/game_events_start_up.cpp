/*
 * Keeps one deferred call group in static storage, built over a fixed ring of 16384 bytes, and
 * hands it out by reference.
 */
#include "app/orn/game_events_start_up.h"

#include <cstdint>

#include "core/net/rpc/groups/deferred_direct_call.h"

namespace orn {

namespace {

constexpr std::uint32_t kToLuaSlots = 4;
constexpr std::uint32_t kToLuaRingSize = 16384;

std::uint8_t gToLuaRing[kToLuaRingSize];
net::rpc::groups::DeferredDirectCall gToLua{kToLuaSlots, gToLuaRing, kToLuaRingSize};

}  // namespace

net::rpc::groups::DeferredDirectCall& toLuaGroup() { return gToLua; }

}  // namespace orn
