#pragma once

namespace game {

// The game's subsystems in start-up order, with the bindings' fast-reload
// start and the resolution dialog; once a process, before the application starts.
void addGameSubsystems();

// Only what the game's subsystems stand on as they are made: the render
// system, input, textures, fonts and the HUD renderer, the vehicle kit's
// classes and the node fades.
void addSubsystemGround();

}  // namespace game
