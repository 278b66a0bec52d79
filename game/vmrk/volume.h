#pragma once

#include <cstdint>
#include <string>

#include "math/r3d/records.h"

// A trigger volume's shape (176 bytes): a type word and, by type, 1 a box,
// 2 a vertical prism, 3 an upright cylinder standing on its base centre, 4 a
// sphere. Other types are carried but contain nothing.
struct r3dCYLINDER {
  r3dV base;
  float radius, height;
};

struct r3dBVOL {
  std::int32_t type;
  union {
    r3dBBOX box;
    r3dPRISM prism;
    r3dCYLINDER cylinder;
    r3dSPHERE sphere;
  };
};
static_assert(sizeof(r3dBVOL) == 176);

namespace vmrk {

enum VolumeType : std::int32_t { kBox = 1, kPrism = 2, kCylinder = 3, kSphere = 4 };

// A cone from its apex along the unit axis, as far as range, within limitAngle
// (radians) of the axis.
struct Cone {
  r3dV apex, axis;
  float range, limitAngle;
};

// A shape with its own copy of a name.
struct NamedVolume {
  r3dBVOL volume;
  std::string name;
};

// False when either is null.
bool isPointInVolume(const r3dV* point, const r3dBVOL* volume);
// The same test on x and z; a cylinder holds nothing here.
bool isPointInVolumeXZ(const r3dV* point, const r3dBVOL* volume);
// The first of count points inside the volume, -1 when none.
int findFirstPointInVolume(const r3dV* points, int count, const r3dBVOL* volume);

void translateVolume(r3dBVOL* volume, const r3dV* offset);
// The box's midpoint, the prism base's mean at mid height, the sphere's centre;
// false for a cylinder and for any other type.
bool getVolumeCenter(const r3dBVOL* volume, r3dV* out);
void getVolumeBounds(const r3dBVOL* volume, r3dBBOX* out);
// The box's diagonal, the prism's widest pair of base vertices, the cylinder's
// diagonal through its axis, the sphere's diameter.
float getVolumeSize(const r3dBVOL* volume);

// 2 for a point inside (itself, distance 0); 1 with the nearest surface point
// and its face (sides 0 to count-1 with side k the base edge from vertex
// count-1-k, then floor and ceiling; box faces by kind; -1 for round shapes);
// 0 for null arguments or a type that is no shape. Outputs are optional.
int closestPointOnVolume(const r3dV* point, const r3dBVOL* volume, r3dV* closest, float* distance, int* face);
// The nearest answer over count volumes; false when none answers.
bool closestPointOnVolumes(const r3dV* point, const r3dBVOL* volumes, int count, r3dV* closest, float* distance);
// The first face of a box or prism met by the segment from the point up by
// length; the side walls run along it and are never met.
bool closestSegmentContact(const r3dV* point, float length, const r3dBVOL* volume, r3dV* contact, float* distance);
// 2 when (x, z) lies in the box's rectangle (the point itself), else 1 with the
// rectangle's nearest point at the point's height; 0 for null arguments.
int closestPointXZ(const r3dV* point, const r3dBBOX* box, r3dV* closest);

bool isPointInCone(const r3dV* point, const Cone* cone);
// The limit given as its cosine; the cone's own angle is not read.
bool isPointInCone(const r3dV* point, const Cone* cone, float cosLimit);

// Null for a null shape or name; releaseNamedVolume takes it back.
NamedVolume* cloneNamedVolume(const r3dBVOL* volume, const char* name);
void releaseNamedVolume(NamedVolume* named);

}  // namespace vmrk
