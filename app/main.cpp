// The game's entry: one application object, run once.
#include "app/orn/application.h"

namespace {
orn::APPLICATION gApplication;
}

int main() { return orn::RunApplication(gApplication); }
