/*
 * Creates the volume, marker and parameter importers in that order, destroying the earlier ones
 * when a later one fails, and stops them in reverse; the returned entry carries both functions and
 * the failure text.
 */
#include "game/vmrk/start_up.h"

#include "game/vmrk/manager_params.h"
#include "game/vmrk/marker_import.h"
#include "game/vmrk/volume_import.h"

namespace vmrk {

namespace {

bool start() {
  if (!IMPORT_VOLUME::create()) return false;
  if (IMPORT_MARKER::create()) {
    if (VMRKManagerParamsImporter::create()) return true;
    IMPORT_MARKER::destroy();
  }
  IMPORT_VOLUME::destroy();
  return false;
}

void stop() {
  VMRKManagerParamsImporter::destroy();
  IMPORT_MARKER::destroy();
  IMPORT_VOLUME::destroy();
}

}  // namespace

gprj::SubsystemEntry volumesAndMarkersEntry() {
  return {&start, &stop, nullptr, nullptr, "Failed to create the volume and marker importers"};
}

}  // namespace vmrk
