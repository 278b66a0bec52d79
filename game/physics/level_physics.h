#pragma once

#include "platform/physics/break_off_parts.h"
#include "platform/physics/world.h"

namespace game {

class PhysicsWorld;
class GamePhysInteractionObject;

namespace physics {

// "HavokMultithreaded" (default 1) is not 0.
bool isHavokMultithreaded();

// The level's world record: gravity (0, -9.8, 0), tolerance 0.05, the
// broad phase over ±2500 fixing what leaves it, solver 4 / 0.6 / 1.0,
// continuous stepping (multithreaded when the option asks for it).
platform::physics::WorldCinfo levelWorldCinfo();
// The layer filter of a level; layers 1 and 3 are kept apart only in a
// network game.
cstl::RefPtr<platform::physics::GroupFilter> createLevelFilter();
// The worlds of a map: the main world with its filter, border and (given a
// break-off listener) break-off utility, in a network game the second world
// stepping 0.3 s a step; the listener hears every step. Nothing without the
// physics.
void createLevelWorlds(PhysicsWorld& physics, GamePhysInteractionObject* listener,
                       platform::physics::BreakOffPartsListener* breakOffListener = nullptr);
// The reverse at map unload.
void releaseLevelWorlds(PhysicsWorld& physics);

}  // namespace physics
}  // namespace game
