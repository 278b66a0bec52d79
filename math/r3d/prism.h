#pragma once

#include "math/r3d/records.h"

// Vertical prisms: a base outline of (x, z) pairs between a floor and a ceiling.
// The four-cornered routines read V0 to V3 whatever the count and expect the
// base counter-clockwise (r3dPrismNormalize). Bk is (Vk.x, floor, Vk.z), Tk
// (Vk.x, ceiling, Vk.z). Outputs are optional unless said otherwise.

// Height within 0.001, base by the convex test with tolerance 0.2.
int r3dIsPointInPrism(const r3dV* p, const r3dPRISM* prism);
int r3dIsPointInPrismXZ(const r3dV* p, const r3dPRISM* prism);

// Faces 0 to 3 are the sides V3-V0, V2-V3, V1-V2, V0-V1; 4 the floor, 5 the ceiling.
void r3dPrismQuadToFaces(const r3dPRISM* prism, r3dFACESET* out);
// An index outside 0 to 5 writes nothing.
void r3dPrismFace(const r3dPRISM* prism, int index, r3dPOLY* out);
// B0 to B3, then T0 to T3.
void r3dPrismCorners(const r3dPRISM* prism, r3dV out[8]);
// Faces of a bottom quadrilateral C0 to C3 and the top one C4 to C7.
void r3dCornersToFaces(const r3dV corners[8], r3dFACESET* out);

// Makes the base counter-clockwise (returning r3dPoly2DMakeCCW's code), orders
// floor and ceiling and keeps them at least 2e-6 apart.
int r3dPrismNormalize(r3dPRISM* prism);
// 1 when the base is a rectangle.
int r3dPrismIsBox(const r3dPRISM* prism);
// A box about the centre: width along the (x, z) direction, depth across it.
void r3dMakeOrientedBoxPrism(const r3dV* centre, const r2dV* direction, const r3dV* size, r3dPRISM* out);
// Moves the faces out by the far margins (along V0-V1, up, along V0-V3) and the
// near margins (the opposite faces); 0 when the result is inverted.
int r3dPrismGrow(r3dPRISM* prism, const r3dV* far, const r3dV* near);
int r3dPrismGrowUniform(r3dPRISM* prism, float mx, float my, float mz);
float r3dPrismHeight(const r3dPRISM* prism);
void r3dPrismEdgeFirst(const r3dPRISM* prism, r2dV* out);
void r3dPrismEdgeLast(const r3dPRISM* prism, r2dV* out);
float r3dPrismEdgeFirstLength(const r3dPRISM* prism);
float r3dPrismEdgeLastLength(const r3dPRISM* prism);
void r3dPrismCentre(const r3dPRISM* prism, r3dV* out);
void r3dPrismTranslate(r3dPRISM* prism, const r3dV* offset);
// About the corners' mean in the ground plane; nothing below 1e-6 degrees.
void r3dPrismRotate(r3dPRISM* prism, float degrees);

// 2 with the origin itself when it lies in the prism; 1 with the first face hit
// from outside (point, distance, face index); else 0.
int r3dRayPrismHit(const r3dV* origin, const r3dV* dir, const r3dPRISM* prism, r3dV* point, float* distance,
                   int* face);
// The entry point from outside, the exit point from inside, as r3dRayBoxHit.
int r3dRayPrismFaceHit(const r3dV* origin, const r3dV* dir, const r3dPRISM* prism, r3dV* point, float* distance,
                       int* face);
// The distances at which the ray enters and leaves the side walls (both
// outputs required); 1 when it leaves through one.
int r3dRayPrismSpan(const r3dV* origin, const r3dV* dir, const r3dPRISM* prism, float* near, float* far);
