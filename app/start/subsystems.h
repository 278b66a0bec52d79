#pragma once

namespace game {

// What the game's subsystems stand on as they are made: the vehicle kit's
// classes, the node fades and the break-off parts; entries of the framework's
// table, started before orn::GAME::CreateSubsystems and stopped after
// DestroySubsystems.
void addSubsystemGround();
// The subsystems' ports and hooks, which join the singletons made to each
// other; started after CreateSubsystems and stopped before DestroySubsystems.
void addSubsystemPorts();

}  // namespace game
