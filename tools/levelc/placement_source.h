#pragma once

#include <string>
#include <vector>

#include "tools/levelc/volume_sections.h"

// The level text's trigger volumes and markers (words as level_source.h splits
// them; lengths in metres, angles in degrees):
//   volume NAME box X0 Y0 Z0 X1 Y1 Z1 [label TEXT]       corners, low before high
//   volume NAME prism FLOOR CEILING X Z X Z X Z ... [label TEXT]   3 to 20 base points
//   volume NAME cylinder X Y Z RADIUS HEIGHT [label TEXT]  standing on its base centre
//   volume NAME sphere X Y Z RADIUS [label TEXT]
//   marker NAME TYPEKEY X Y Z YAW PITCH ROLL
// A marker's axes are turned by roll about z, then pitch about x, then yaw
// about y: yaw 0 faces +z, yaw 90 faces +x, pitch 90 faces +y. Names may repeat; the lower index
// is the one found by name.
namespace levelc {

// False with the reason for a line that cannot be taken; w[0] is the directive.
bool parseVolume(const std::vector<std::string>& w, VolumeItem* out, std::string* error);
bool parseMarker(const std::vector<std::string>& w, MarkerItem* out, std::string* error);

// The placement of a marker: rows are the turned axes, the fourth the position.
r3dMATR markerMatrix(float x, float y, float z, float yaw, float pitch, float roll);

}  // namespace levelc
