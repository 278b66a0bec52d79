/*
 * Lays the hexagons out row by row and gives a corner a new point only when its lattice position
 * is first met, so neighbouring rings share indices. Hexagons left out take no polygon number,
 * which shifts the numbers after them.
 */
#include "hex_area.h"

#include <cmath>
#include <map>
#include <utility>

namespace navtest {

namespace {

float onLattice(double v) { return static_cast<float>(std::lround(v / kHexLattice)) * kHexLattice; }

// Blocks in a sparse pattern, never on the outer rows and columns, so the
// area stays connected.
bool hole(int c, int r) { return c % 10 >= 4 && c % 10 < 6 && r % 8 >= 3 && r % 8 < 5 && c > 0 && r > 0; }

}  // namespace

Source hexArea() {
  Source s;
  std::map<std::pair<long, long>, std::int32_t> corners;
  for (int r = 0; r < kHexRows; ++r) {
    for (int c = 0; c < kHexColumns; ++c) {
      if (hole(c, r)) continue;
      double cx = std::sqrt(3.0) * (c + 0.5 * (r & 1)), cz = 1.5 * r;
      std::vector<std::int32_t> ring;
      for (int k = 0; k < 6; ++k) {
        // The angles run 30, -30, -90 and so on, which is clockwise with x right and z up.
        double a = (30.0 - 60.0 * k) * 3.14159265358979323846 / 180.0;
        r3dV p{onLattice(cx + std::cos(a)), 0, onLattice(cz + std::sin(a))};
        // Keyed by whole lattice steps, not floats. The count is read before the push, so it is
        // the new point's index.
        auto [it, added] = corners.try_emplace({std::lround(p.x / kHexLattice), std::lround(p.z / kHexLattice)},
                                               s.pointCount());
        if (added) s.points.push_back(p);
        ring.push_back(it->second);
      }
      s.rings.push_back(ring);
    }
  }
  return s;
}

}  // namespace navtest
