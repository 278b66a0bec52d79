#pragma once

#include "build_source.h"

namespace navtest {

// The benchmark's walkable area: 50 x 40 pointy-top hexagons of radius 1,
// hexagon (c, r) centred at (sqrt(3) (c + (r odd ? 0.5 : 0)), 0, 1.5 r), with
// blocks of 2 x 2 left out for holes (1,900 polygons); corners rounded onto
// a 0.01 lattice and shared through their lattice positions, rings of six
// clockwise over x and z.
constexpr int kHexColumns = 50, kHexRows = 40;
constexpr float kHexLattice = 0.01f;

Source hexArea();

}  // namespace navtest
