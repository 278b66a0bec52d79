/*
 * Keeps the virus run's start time in one variable shared by three functions.
 */
#include "game/gs/virus_run.h"

namespace game {

namespace {
float gStartTime = -1.0f;
}

float virusRunStartTime() { return gStartTime; }
bool isVirusRunActive() { return gStartTime > 0.0f; }
void setVirusRunStartTime(float seconds) { gStartTime = seconds; }

}  // namespace game
