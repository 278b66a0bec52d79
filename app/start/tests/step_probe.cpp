// Linked into the game beside its entry for the start-up tests: the step
// VEL_FAIL_STEP names fails as if its work had.
#include <cstdlib>

#include "app/start/game.h"

namespace {

int gFailing = 0;

bool probe(int step) { return step != gFailing; }

const bool gInstalled = [] {
  if (const char* step = std::getenv("VEL_FAIL_STEP")) {
    gFailing = std::atoi(step);
    orn::setStepProbe(&probe);
  }
  return true;
}();

}  // namespace
