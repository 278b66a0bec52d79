#pragma once

#include "math/r3d/records.h"

// Axis-aligned ellipsoids (centre c, one radius per axis in r) and spheres.
// Outputs are optional.

float r3dEllipsoidNormSq(const r3dV* p, const r3dV* c, const r3dV* r);
float r3dEllipsoidNorm(const r3dV* p, const r3dV* c, const r3dV* r);
// The surface counts as inside.
int r3dIsPointInEllipsoid(const r3dV* p, const r3dV* c, const r3dV* r);
// The offset from the centre to the surface point farthest along -n.
void r3dEllipsoidSupport(const r3dV* r, const r3dV* n, r3dV* out);
// The unit inward normal at p (relative to the centre); zero stays zero.
void r3dEllipsoidInwardNormal(const r3dV* r, const r3dV* p, r3dV* out);
// 1 with a point of the polygon's plane inside the ellipsoid when the plane crosses it.
int r3dEllipsoidPlaneCross(const r3dPOLY* poly, const r3dV* normal, const r3dV* c, const r3dV* r, r3dV* point);
// The kind of contact (kR3dContactNone to kR3dContactVertex) with the polygon's
// nearest point and vertex or edge index.
int r3dEllipsoidPolygonContact(const r3dPOLY* poly, const r3dV* normal, const r3dV* c, const r3dV* r, r3dV* point,
                               int* index);
// The first point of the ellipsoid along a ray of unit direction.
int r3dRayEllipsoidHit(const r3dV* origin, const r3dV* dir, const r3dV* c, const r3dV* r, r3dV* point,
                       float* distance);

// Unit direction: the entry point from outside, the exit point from inside.
int r3dRaySphereHit(const r3dV* origin, const r3dV* dir, const r3dV* c, float radius, r3dV* point, float* distance);
// Any direction: 2 (the origin, distance 0) when the origin lies inside, 1 on a hit.
int r3dRaySphereHitEx(const r3dV* origin, const r3dV* dir, const r3dV* c, float radius, r3dV* point,
                      float* distance);
// Moves and grows the sphere by far and near margins (along the (x, z) heading,
// across it, up); 1 when the radius stays at least 1e-6.
int r3dSphereGrow(r3dSPHERE* sphere, const r2dV* heading, const r3dV* far, const r3dV* near);
