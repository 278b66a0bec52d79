#pragma once

namespace orn {

// What the game's subsystems stand on as they are made: the vehicle kit's
// classes and the break-off parts; started before orn::GAME::CreateSubsystems
// and stopped after DestroySubsystems.
bool startSubsystemGround();
void stopSubsystemGround();
// The subsystems' ports and hooks, which join the singletons made to each
// other; started after CreateSubsystems and stopped before DestroySubsystems.
bool startSubsystemPorts();
void stopSubsystemPorts();

// Each start is logged by what it starts ("Started %s"); the first that
// fails is reported with its message through gprj::reportInitError and ends
// the sequence with false. The stops take down whatever exists, last first,
// so they also serve after a failed start.

}  // namespace orn
