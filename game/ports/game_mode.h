#pragma once

#include <cstdint>

namespace game {

struct GameMode;

namespace ports {

// The level, which is built above the props, answers for its game-mode
// record. Without it the mode is 0 (one view).
class GameModeSource {
 public:
  virtual const GameMode& gameMode() const = 0;

 protected:
  ~GameModeSource() = default;
};

void installGameMode(const GameModeSource* source);
const GameModeSource* gameModeSource();
// The installed record's current mode, 0 without one.
std::uint32_t currentGameMode();

}  // namespace ports
}  // namespace game
