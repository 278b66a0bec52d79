/*
 * Defines the shared constant vectors and the two tables of box normals, both indexed by face
 * kind, where each inward entry is the negation of the outward one, so any reordering must change
 * both.
 */
#include "math/r3d/records.h"

const r3dV r3dZeroV = {0.0f, 0.0f, 0.0f};
const r2dV r2dZeroV = {0.0f, 0.0f};
const r3dV r3dAxisX = {1.0f, 0.0f, 0.0f};
const r3dV r3dAxisY = {0.0f, 1.0f, 0.0f};
const r3dV r3dAxisZ = {0.0f, 0.0f, 1.0f};
const r2dV r2dAxisU = {1.0f, 0.0f};
const r2dV r2dAxisV = {0.0f, 1.0f};

const r3dV r3dBoxOutwardNormals[kR3dBoxFaces] = {
    {0.0f, 0.0f, -1.0f}, {1.0f, 0.0f, 0.0f},  {0.0f, 0.0f, 1.0f},
    {-1.0f, 0.0f, 0.0f}, {0.0f, -1.0f, 0.0f}, {0.0f, 1.0f, 0.0f},
};

const r3dV r3dBoxInwardNormals[kR3dBoxFaces] = {
    {0.0f, 0.0f, 1.0f}, {-1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -1.0f},
    {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f},  {0.0f, -1.0f, 0.0f},
};
