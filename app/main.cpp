// The game's entry: one application object, run once.
#include "app/game/orn/application.h"

namespace {
orn::APPLICATION gApplication;
}

int main() { return orn::RunApplication(gApplication); }
