#pragma once

// The virus run's clock: when the run began, in seconds of the network
// clock, -1.0 while no run is going on. The game script API starts and ends
// it; the level's reset clears it.
namespace game {

float virusRunStartTime();
// A run is going on: the start time is above 0.
bool isVirusRunActive();
void setVirusRunStartTime(float seconds);

}  // namespace game
