// The clip of planes laid out by columns against the clip of the same planes
// one by one: every answer bit for bit the same, on rings and lines chosen to
// meet corners, run along edges, start on edges and fill blocks partly.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "nav/navgrh/edge_plane_set.h"

namespace {

using nav::navgrh::EdgePlaneColumns;
using nav::navgrh::EdgePlaneSet;
using nav::navgrh::EdgePlaneSpan;

constexpr float kReach = 2000000.0f;

// A clip's whole answer; unset outputs keep a value no clip writes.
struct Clipped {
  unsigned found;
  std::int32_t enterEdge, leaveEdge;
  r3dV enter, leave;
};

Clipped clip(const EdgePlaneSpan& span, const r3dV& a, const r3dV& b, float tMin, float tMax) {
  Clipped c{0, -7, -7, {9, 9, 9}, {9, 9, 9}};
  c.found = span.clip(a, b, tMin, tMax, &c.enter, &c.enterEdge, &c.leave, &c.leaveEdge);
  return c;
}

bool sameBits(const r3dV& a, const r3dV& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The ring's planes both ways, the columns held with room before and after,
// as a cache holds other polygons' planes beside them.
class Both {
 public:
  explicit Both(const std::vector<r3dV>& ring) {
    for (std::size_t i = 0; i < ring.size(); ++i) {
      const r3dV& prev = ring[i == 0 ? ring.size() - 1 : i - 1];
      set_.addEdge(prev, ring[i], static_cast<std::int32_t>(i == 0 ? ring.size() - 1 : i - 1),
                   static_cast<std::int32_t>(i));
    }
    all_.assign(set_.planes, set_.planes + set_.count);
    all_.insert(all_.begin(), set_.planes[0]);
    all_.insert(all_.end(), set_.planes, set_.planes + set_.count);
    columns_.assign(all_.data(), all_.size());
  }
  EdgePlaneSpan planes() const { return set_.span(); }
  EdgePlaneSpan columns() const { return columns_.span(all_.data(), 1, set_.count); }

 private:
  EdgePlaneSet set_;
  std::vector<nav::navgrh::EdgePlane> all_;
  EdgePlaneColumns columns_;
};

void expectSame(const Both& both, const r3dV& a, const r3dV& b, float tMin, float tMax, const char* what) {
  Clipped one = clip(both.planes(), a, b, tMin, tMax);
  Clipped four = clip(both.columns(), a, b, tMin, tMax);
  SCOPED_TRACE(what);
  EXPECT_EQ(one.found, four.found);
  EXPECT_EQ(one.enterEdge, four.enterEdge);
  EXPECT_EQ(one.leaveEdge, four.leaveEdge);
  EXPECT_TRUE(sameBits(one.enter, four.enter));
  EXPECT_TRUE(sameBits(one.leave, four.leave));
}

std::vector<r3dV> regular(int corners, float radius, float cx = 0, float cz = 0) {
  std::vector<r3dV> ring;
  for (int i = 0; i < corners; ++i) {
    // Clockwise over x and z, rounded onto a lattice of 0.01.
    float a = -6.2831853f * static_cast<float>(i) / static_cast<float>(corners);
    ring.push_back(r3dV{std::round((cx + radius * std::cos(a)) * 100) / 100, 0,
                        std::round((cz + radius * std::sin(a)) * 100) / 100});
  }
  return ring;
}

struct Line {
  const char* what;
  r3dV a, b;
  float tMin, tMax;
};

TEST(EdgePlaneColumns, ClipAnswersAsThePlanesOneByOne) {
  const std::vector<r3dV> square{{0, 0, 0}, {0, 0, 2}, {2, 0, 2}, {2, 0, 0}};
  const Line lines[] = {
      {"across", {-1, 0, 1}, {3, 0, 1}, 0, 1},
      {"across, as a line", {-1, 0, 1}, {3, 0, 1}, -kReach, kReach},
      {"from inside out", {1, 0, 1}, {3, 0, 1.5f}, 0, 1},
      {"ends inside", {-1, 0, 1}, {1, 0, 1}, 0, 1},
      {"through a corner", {-1, 0, -1}, {3, 0, 3}, 0, 1},
      {"along an edge", {0, 0, -1}, {0, 0, 3}, 0, 1},
      {"parallel outside", {-1, 0, -1}, {-1, 0, 3}, 0, 1},
      {"parallel inside", {1, 0, -1}, {1, 0, 3}, 0, 1},
      {"from an edge", {0, 0, 1}, {3, 0, 1}, 0, 1},
      {"from a corner", {0, 0, 0}, {3, 0, 3}, 0, 1},
      {"no length", {1, 0, 1}, {1, 0, 1}, 0, 1},
      {"missing", {3, 0, 3}, {5, 0, 4}, 0, 1},
      {"empty range", {-1, 0, 1}, {3, 0, 1}, 0.8f, 0.2f},
      {"negative zero range", {-1, 0, 1}, {3, 0, 1}, -0.0f, 0.0f},
      {"with height", {-1, 2, 1}, {3, -1, 1.25f}, 0, 1},
  };
  const std::vector<std::vector<r3dV>> rings{
      square,
      regular(3, 1.5f, 1, 1),
      regular(6, 1, 1, 1),
      regular(7, 1.3f, 1, 1),
      regular(8, 1.2f, 1, 1),
      regular(50, 1.4f, 1, 1),
      // A corner given twice: an edge of no length.
      {{0, 0, 0}, {0, 0, 2}, {0, 0, 2}, {2, 0, 2}, {2, 0, 0}},
  };
  for (const auto& ring : rings) {
    Both both(ring);
    for (const Line& l : lines) expectSame(both, l.a, l.b, l.tMin, l.tMax, l.what);
  }
}

TEST(EdgePlaneColumns, ClipAnswersAsThePlanesOnLatticeWalks) {
  std::mt19937 random(11);
  std::uniform_int_distribution<int> lattice(-300, 300);
  auto point = [&] { return r3dV{lattice(random) / 100.0f, 0, lattice(random) / 100.0f}; };
  int clipped = 0;
  for (int corners = 3; corners <= 12; ++corners) {
    std::vector<r3dV> ring = regular(corners, 1.5f, 0.3f, -0.2f);
    Both both(ring);
    for (int k = 0; k < 4000; ++k) {
      // Lines through corners and edge points as often as through free points.
      r3dV a = k % 3 == 0 ? ring[static_cast<std::size_t>(k) % ring.size()] : point();
      r3dV b = k % 5 == 0 ? ring[static_cast<std::size_t>(k / 5) % ring.size()] : point();
      bool asLine = k % 2 == 0;
      expectSame(both, a, b, asLine ? -kReach : 0, asLine ? kReach : 1, "lattice");
      clipped += clip(both.planes(), a, b, 0, 1).found != 0;
      if (HasFailure()) return;
    }
  }
  // The lines did meet the rings.
  EXPECT_GT(clipped, 10000);
}

}  // namespace
