/*
 * Reads the navbuild text format into lists that the graph builder then queries through the
 * NavigationSource interface. parse() takes one line at a time: the first word picks a branch,
 * Words reads the rest, and a polygon must pass ringProblem() before it is stored. Parsing appends
 * to what the source already holds, so points loaded earlier keep their numbers. polygonPlaces
 * must stay parallel to polygons, because sharedEdgeWarnings() uses a polygon's index to find its
 * line.
 */
#include "tools/navbuild/nav_source.h"

#include <algorithm>
#include <cmath>
#include <locale>
#include <map>
#include <sstream>

#include "nav/navgrh/navigation_graph.h"

namespace tools::navbuild {

namespace {

// Corners nearer than this, or rings of less area, are degenerate.
constexpr float kDegenerate = 1e-4f;
constexpr std::size_t kMostCorners = nav::navgrh::Polygon::kMaxCorners;

// The line's words after the keyword, read in the C locale.
class Words {
 public:
  explicit Words(const std::string& line) : in_(line) { in_.imbue(std::locale::classic()); }
  bool word(std::string* out) { return static_cast<bool>(in_ >> *out); }
  bool number(float* out) { return static_cast<bool>(in_ >> *out) && std::isfinite(*out); }
  bool index(long* out) { return static_cast<bool>(in_ >> *out); }
  bool point(r3dV* out) { return number(&out->x) && number(&out->y) && number(&out->z); }
  // Trailing blanks are skipped first, because a line ending in a space has not reached its end
  // after the last word. It also works after the failed read that ends a list: "0 1 2" has run out
  // of text, while "0 1 x" still holds the x.
  bool atEnd() {
    in_ >> std::ws;
    return in_.eof();
  }

 private:
  std::istringstream in_;
};

// Negative for a right turn at b, positive for a left turn, zero when straight. With (x, z)
// corners (0,0), (0,1), (1,1) it gives 0 * 0 - 1 * 1 = -1, a clockwise turn.
float crossXZ(const r3dV& a, const r3dV& b, const r3dV& c) {
  return (b.x - a.x) * (c.z - b.z) - (b.z - a.z) * (c.x - b.x);
}

}  // namespace

const char* NavSource::ringProblem(const std::vector<std::int32_t>& ring) const {
  if (ring.size() < 3) return "a polygon needs at least 3 corners";
  if (ring.size() > kMostCorners) return "a polygon has at most 50 corners";
  for (std::int32_t i : ring)
    if (i < 0 || i >= pointCount()) return "a polygon names a point that is not there";
  std::size_t n = ring.size();
  // Sums to twice the signed area in the XZ plane; y plays no part. The unit square (0,0), (0,1),
  // (1,1), (1,0) gives -2, so its area is 1 and its winding is clockwise.
  float area = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const r3dV& a = points[static_cast<std::size_t>(ring[i])];
    const r3dV& b = points[static_cast<std::size_t>(ring[(i + 1) % n])];
    if (std::hypot(b.x - a.x, b.z - a.z) < kDegenerate) return "a degenerate polygon (two corners on one spot)";
    area += a.x * b.z - b.x * a.z;
  }
  if (std::fabs(area) / 2 < kDegenerate) return "a degenerate polygon (no area)";
  // Clockwise with x to the right and z upward: the signed area is negative.
  if (area > 0) return "a polygon wound the wrong way (it must run clockwise)";
  // The winding is known to be clockwise by now, so a clearly positive turn is a dent. Corners in
  // a straight line give 0 and pass.
  for (std::size_t i = 0; i < n; ++i) {
    const r3dV& a = points[static_cast<std::size_t>(ring[i])];
    const r3dV& b = points[static_cast<std::size_t>(ring[(i + 1) % n])];
    const r3dV& c = points[static_cast<std::size_t>(ring[(i + 2) % n])];
    if (crossXZ(a, b, c) > kDegenerate) return "a polygon that is not convex";
  }
  return nullptr;
}

bool NavSource::parse(const std::string& text, const std::string& file, std::string* error) {
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  auto fail = [&](const std::string& problem) {
    *error = file + ":" + std::to_string(number) + ": " + problem;
    return false;
  };
  while (std::getline(lines, line)) {
    ++number;
    // Without a '#', find() gives npos and substr() keeps the whole line. Blank and comment-only
    // lines are skipped below but still counted.
    line = line.substr(0, line.find('#'));
    Words w(line);
    std::string key;
    if (!w.word(&key)) continue;
    if (key == "point") {
      r3dV p;
      if (!w.point(&p) || !w.atEnd()) return fail("point takes three numbers");
      points.push_back(p);
    } else if (key == "polygon") {
      std::vector<std::int32_t> ring;
      long i;
      while (w.index(&i)) {
        // long may be wider than 32 bits, so the range is tested before the cast could change the
        // value.
        if (i < 0 || i > INT32_MAX) return fail("a polygon names a point that is not there");
        ring.push_back(static_cast<std::int32_t>(i));
      }
      if (!w.atEnd()) return fail("polygon takes point numbers");
      // The ring is tested against the points read so far, so a polygon line must come after the
      // points it names.
      if (const char* problem = ringProblem(ring)) return fail(problem);
      polygons.push_back(ring);
      polygonPlaces.push_back(file + ":" + std::to_string(number));
    } else if (key == "avoidable") {
      Avoidable a;
      if (!w.word(&a.name) || !w.number(&a.height) || a.height < 0) return fail("avoidable takes a name and a height");
      r3dV p;
      while (w.point(&p)) a.outline.push_back(p);
      if (!w.atEnd() || a.outline.size() < 3) return fail("avoidable takes an outline of at least 3 points");
      avoidable.push_back(a);
    } else if (key == "unavoidable") {
      Unavoidable u;
      if (!w.word(&u.name) || !w.number(&u.radius) || u.radius < 0 || !w.point(&u.position) || !w.atEnd())
        return fail("unavoidable takes a name, a radius and a position");
      unavoidable.push_back(u);
    } else if (key == "class") {
      float r;
      if (!w.number(&r) || r <= 0 || !w.atEnd()) return fail("class takes a radius above 0");
      // Class lines add up, while a repeated cells or queries line replaces the earlier values.
      classes.push_back(r);
    } else if (key == "cells") {
      if (!w.number(&cellX) || !w.number(&cellZ) || cellX <= 0 || cellZ <= 0 || !w.atEnd())
        return fail("cells takes two sizes above 0");
    } else if (key == "queries") {
      long n;
      if (!w.index(&n) || n < 1 || n > 64 || !w.atEnd()) return fail("queries takes a count from 1 to 64");
      queries = static_cast<std::uint32_t>(n);
    } else {
      return fail("unknown line \"" + key + "\"");
    }
  }
  number = 0;
  if (polygons.empty()) return fail("no polygons");
  return true;
}

std::vector<std::string> NavSource::sharedEdgeWarnings() const {
  std::map<std::pair<std::int32_t, std::int32_t>, std::vector<std::size_t>> users;
  for (std::size_t p = 0; p < polygons.size(); ++p) {
    const auto& ring = polygons[p];
    for (std::size_t k = 0; k < ring.size(); ++k) {
      std::int32_t a = ring[k], b = ring[(k + 1) % ring.size()];
      // Ordering the two ends makes both directions one key: rings 0 1 2 and 2 1 3 both add
      // themselves to edge 1-2. Polygons are visited in order, so given[2] below is the third one
      // given.
      users[{std::min(a, b), std::max(a, b)}].push_back(p);
    }
  }
  std::vector<std::string> warnings;
  for (const auto& [edge, given] : users) {
    if (given.size() <= 2) continue;
    std::string text = polygonPlaces[given[2]] + ": the edge " + std::to_string(edge.first) + "-" +
                       std::to_string(edge.second) + " is shared by " + std::to_string(given.size()) +
                       " polygons; it becomes border";
    warnings.push_back(text);
  }
  return warnings;
}

// Starts from the first point rather than zero, so a level far from the origin does not get a box
// stretched to it. Without points both corners are zero.
void NavSource::bounds(r3dV* min, r3dV* max) const {
  *min = *max = points.empty() ? r3dV{} : points[0];
  for (const r3dV& p : points) {
    min->x = std::min(min->x, p.x), min->y = std::min(min->y, p.y), min->z = std::min(min->z, p.z);
    max->x = std::max(max->x, p.x), max->y = std::max(max->y, p.y), max->z = std::max(max->z, p.z);
  }
}

}  // namespace tools::navbuild
