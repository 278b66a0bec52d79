#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "math/r3d/records.h"
#include "nav/navgrh/navigation_source.h"

// A level's navigation sources as the navbuild tool reads them: one text
// file of lines, '#' starting a comment, and optionally the walkable faces of
// an OBJ file (read first: the text's points are numbered after the OBJ's).
//   point X Y Z                      a corner point (numbered from 0)
//   polygon I J K ...                a walkable convex polygon over points, clockwise
//                                    with x to the right and z upward
//   avoidable NAME HEIGHT X Y Z ...  an obstacle to walk around, its outline clockwise
//   unavoidable NAME RADIUS X Y Z    an obstacle closing the border it stands on
//   class RADIUS                     an agent radius class
//   cells X Z                        the grid's cell sizes (default 10 10)
//   queries N                        incremental query slots (default 1)
namespace tools::navbuild {

struct Avoidable {
  std::string name;
  float height = 0;
  std::vector<r3dV> outline;
};

struct Unavoidable {
  std::string name;
  float radius = 0;
  r3dV position{};
};

class NavSource : public nav::navgrh::NavigationSource {
 public:
  // False with "file:line: problem" in *error for a line it cannot take.
  bool parse(const std::string& text, const std::string& file, std::string* error);
  // The edges that more than two polygons run, as "file:line: ..." lines
  // (where the third was given); they become border.
  std::vector<std::string> sharedEdgeWarnings() const;
  // Why the ring cannot be a walkable polygon, or null.
  const char* ringProblem(const std::vector<std::int32_t>& ring) const;

  std::int32_t pointCount() const override { return static_cast<std::int32_t>(points.size()); }
  std::int32_t polygonCount() const override { return static_cast<std::int32_t>(polygons.size()); }
  r3dV point(std::int32_t i) const override { return points[static_cast<std::size_t>(i)]; }
  void bounds(r3dV* min, r3dV* max) const override;
  std::int32_t cornerCount(std::int32_t p) const override {
    return static_cast<std::int32_t>(polygons[static_cast<std::size_t>(p)].size());
  }
  std::int32_t cornerIndex(std::int32_t p, std::int32_t k) const override {
    return polygons[static_cast<std::size_t>(p)][static_cast<std::size_t>(k)];
  }

  std::vector<r3dV> points;
  std::vector<std::vector<std::int32_t>> polygons;
  std::vector<std::string> polygonPlaces;  // "file:line" where each polygon was given
  std::vector<Avoidable> avoidable;
  std::vector<Unavoidable> unavoidable;
  std::vector<float> classes;
  float cellX = 10, cellZ = 10;
  std::uint32_t queries = 1;
};

}  // namespace tools::navbuild
