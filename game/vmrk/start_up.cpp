#include "game/vmrk/start_up.h"

#include "game/vmrk/marker_import.h"
#include "game/vmrk/volume_import.h"

namespace vmrk {

namespace {

bool start() {
  if (!IMPORT_VOLUME::create()) return false;
  if (IMPORT_MARKER::create()) return true;
  IMPORT_VOLUME::destroy();
  return false;
}

void stop() {
  IMPORT_MARKER::destroy();
  IMPORT_VOLUME::destroy();
}

}  // namespace

gprj::SubsystemEntry volumesAndMarkersEntry() {
  return {&start, &stop, nullptr, nullptr, "Failed to create the volume and marker importers"};
}

}  // namespace vmrk
