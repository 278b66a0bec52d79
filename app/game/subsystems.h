#pragma once

namespace game {

// The game's subsystems in start-up order, with the bindings' fast-reload
// start and the resolution dialog; once a process, before the application starts.
void addGameSubsystems();

}  // namespace game
