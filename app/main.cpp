// The game's entry: one application object, run once. The same program is the
// crash and assertion reporter when started as one, before any start-up step.
#include "app/start/application.h"
#include "platform/crash/reporter.h"

namespace {

orn::APPLICATION gApplication;

}  // namespace

int main(int argc, char** argv) {
  if (int rc = platform::crash::reporterMain(argc, argv); rc >= 0) return rc;
  return orn::RunApplication(gApplication);
}
