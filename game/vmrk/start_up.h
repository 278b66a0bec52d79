#pragma once

#include "app/gprj/application_base.h"

namespace vmrk {

// The volume and marker importers and the marker-type names' importer, made
// after the main window, gone at shutdown.
gprj::SubsystemEntry volumesAndMarkersEntry();

}  // namespace vmrk
