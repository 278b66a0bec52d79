// Smoothing of corner paths into paths a character with a turning circle
// can follow: arcs of the smallest workable radius near the corners, each
// re-walked to prove it stays in the walkable area.
#include <cmath>

#include "nav/navgrh/navigation_graph.h"

namespace nav::navgrh {

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kTwoPi = 2 * kPi;
// Starting cost when twoArcTurn looks for its cheapest pair of arcs; a pair costing this much or
// more is not taken.
constexpr float kFar = 2000000.0f;
// Below this a heading counts as absent.
constexpr float kNoHeading = 1e-6f;
// Below this the way on from a corner has no direction.
constexpr float kShortest = 0.001f;
// Below this two centres coincide.
constexpr float kSameCentre = 1e-6f;

// Corrects by one full turn at most, so the input must lie within three half turns of zero; the
// tangent angles passed in stay within one full turn.
float wrapAngle(float a) {
  if (a > kPi) return a - kTwoPi;
  if (a < -kPi) return a + kTwoPi;
  return a;
}

bool absent(const r3dV& v) {
  return std::fabs(v.x) < kNoHeading && std::fabs(v.y) < kNoHeading && std::fabs(v.z) < kNoHeading;
}

r3dV negated(const r3dV& v) { return r3dV{-v.x, -v.y, -v.z}; }

// The ground-plane direction from a to b; false when shorter than `shortest`.
bool directionXZ(const r3dV& a, const r3dV& b, float shortest, r3dV* out) {
  float dx = b.x - a.x, dz = b.z - a.z;
  float l = std::sqrt(dx * dx + dz * dz);
  // A failure leaves out untouched, and the test also keeps the division below away from a zero
  // length.
  if (l < shortest) return false;
  *out = r3dV{dx / l, 0, dz / l};
  return true;
}

float angleAbout(const r3dV& centre, const r3dV& p) { return std::atan2(-(p.z - centre.z), p.x - centre.x); }

// The inverse of angleAbout, with the same negated z: a quarter turn about the origin at radius 2
// gives (0, 0, -2). The height is set to 0 whatever the centre's is.
r3dV onCircle(const r3dV& centre, float r, float t) {
  return r3dV{centre.x + r * std::cos(t), 0, centre.z - r * std::sin(t)};
}

float distance3(const r3dV& a, const r3dV& b) {
  float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace

bool NavigationGraph::arcPoints(const r3dV& centre, float r, float startAngle, float sweep, float step,
                                StraightPath* path) {
  // At a step of 0 the fraction would never grow.
  if (!std::isfinite(step) || !(step > 0)) return false;
  float length = std::fabs(sweep) * r;
  // Written as a negated comparison so that a NaN length is refused too.
  if (!(length >= step)) return false;
  // Each point lies a fraction q of the sweep back from its far end. With length 10 and step 3, f
  // is 0.3 and q takes 0, 0.3 and 0.6, giving points at 100, 70 and 40 percent of the sweep. The
  // point at startAngle itself is left to the caller, which adds its own path point there. A full
  // path ends the loop early but still counts as success.
  float f = step / length;
  float q = 0;
  do {
    if (!path->addPoint(onCircle(centre, r, startAngle + sweep * (1 - q)), -1, nullptr)) break;
    q += f;
  } while (q <= 1 - f);
  return true;
}

// Goes straight from the first point to a tangent point of a circle through the second, then
// follows the circle so as to arrive along heading. A heading with no ground-plane part, such as a
// vertical one, gives false.
bool NavigationGraph::oneArcTurn(const PathPoint& from, const PathPoint& to, const r3dV& heading, const Turn& turn,
                                 float r, StraightPath* out) {
  r3dV h;
  if (!directionXZ(r3dV{0, 0, 0}, heading, kNoHeading, &h)) return false;
  r3dV p{-h.z, 0, h.x};
  r3dV f = from.position(), t = to.position();
  float sigma = 1;
  // The centre goes on the side of the heading line where from lies; sigma is the sign of the
  // sweep from to back to the tangent point.
  if ((f.x - t.x) * p.x + (f.z - t.z) * p.z < 0) p = negated(p), sigma = -1;
  r3dV c{t.x + p.x * r, t.y, t.z + p.z * r};
  float d = distance3(f, c);
  // From inside the circle there is no tangent line, and acos below would get a ratio above 1.
  if (r > d) return false;
  float t1 = angleAbout(c, t), t2 = angleAbout(c, f);
  if (sigma > 0 && t1 > t2) t2 += kTwoPi;
  if (sigma < 0 && t2 > t1) t2 -= kTwoPi;
  // The acos term is the angle at the centre between from and the tangent point. With to at the
  // origin, heading +z, r = 1 and from at (-1, 0, -2), the centre is (-1, 0, 0) and d is 2: from
  // lies 90 degrees round from to, the acos is 60, and the arc is 30 degrees.
  float sweep = (t2 - t1) - sigma * std::acos(r / d);
  if (std::fabs(sweep) > turn.maxTurn) return false;
  StraightPath path;
  path.addPoint(from);
  if (!arcPoints(c, r, t1, sweep, turn.arcStep, &path)) return false;
  path.addPoint(to);
  return rewalkPath(path, turn.agentRadius, out);
}

bool NavigationGraph::oneArcToward(const PathPoint& from, const PathPoint& to, const r3dV& following,
                                   const Turn& turn, float r, StraightPath* out) {
  r3dV heading;
  if (!directionXZ(to.position(), following, kShortest, &heading)) return false;
  return oneArcTurn(from, to, heading, turn, r, out);
}

// Both sweeps are measured from the path's own point, start or end, to the tangent point on its
// circle, which is the form arcPoints takes. A true side puts the centre at (h.z, -h.x) from the
// point, where the angle grows along the direction of travel. Both headings must have unit length
// in the ground plane, or start and end would not lie on circles of radius r.
bool NavigationGraph::twoCircleTangents(const r3dV& start, const r3dV& end, const r3dV& hs, const r3dV& he, float r,
                                        bool side1, bool side2, TangentRecord* out) {
  float s1 = side1 ? 1.0f : -1.0f, s2 = side2 ? 1.0f : -1.0f;
  TangentRecord t;
  t.centre1 = r3dV{start.x + r * s1 * hs.z, start.y, start.z - r * s1 * hs.x};
  t.centre2 = r3dV{end.x + r * s2 * he.z, end.y, end.z - r * s2 * he.x};
  t.angle1 = angleAbout(t.centre1, start);
  t.angle2 = angleAbout(t.centre2, end);
  float dx = t.centre2.x - t.centre1.x, dz = t.centre2.z - t.centre1.z;
  float a, b;
  if (s1 == s2) {
    float d = std::sqrt(dx * dx + dz * dz);
    // Circles turning the same way share an outer tangent, so both touch it at one angle.
    // Coinciding centres have no line between them, and the start heading serves as that angle
    // instead.
    r3dV u = d < kSameCentre ? hs : r3dV{-s1 * dz / d, 0, s1 * dx / d};
    a = b = std::atan2(-u.z, u.x);
  } else {
    float d = distance3(t.centre1, t.centre2);
    if (2 * r > d) return false;
    // Circles turning opposite ways are joined by the tangent crossing between them, whose ends
    // lie half a turn apart. With r = 1, centres 4 apart along +x and s1 positive, beta is 60
    // degrees, a is -60 and b is 120.
    float beta = std::acos(2 * r / d), theta = std::atan2(-dz, dx);
    a = wrapAngle(theta - s1 * beta);
    b = wrapAngle(theta - s2 * (kPi - beta));
  }
  // Shifts each angle by a full turn where needed so that the arc follows the direction of travel.
  // The second circle's signs are opposite because its sweep runs backward from end.
  if (s1 < 0 && a > t.angle1) a -= kTwoPi;
  if (s1 > 0 && a < t.angle1) a += kTwoPi;
  if (s2 < 0 && b < t.angle2) b += kTwoPi;
  if (s2 > 0 && b > t.angle2) b -= kTwoPi;
  t.sweep1 = a - t.angle1;
  t.sweep2 = b - t.angle2;
  *out = t;
  return true;
}

bool NavigationGraph::twoArcTurn(const PathPoint& start, const PathPoint& end, const r3dV& hs, const r3dV& he,
                                 const Turn& turn, float r, StraightPath* out) {
  static constexpr bool kSides[4][2] = {{true, true}, {true, false}, {false, true}, {false, false}};
  r3dV s = start.position(), e = end.position();
  TangentRecord best;
  float bestCost = kFar;
  bool found = false;
  for (const auto& sides : kSides) {
    TangentRecord t;
    if (!twoCircleTangents(s, e, hs, he, r, sides[0], sides[1], &t)) continue;
    r3dV p1 = onCircle(t.centre1, r, t.angle1 + t.sweep1), p2 = onCircle(t.centre2, r, t.angle2 + t.sweep2);
    // The cost is the path's length: the straight piece between the tangent points plus both arcs.
    float cost = std::sqrt((p2.x - p1.x) * (p2.x - p1.x) + (p2.z - p1.z) * (p2.z - p1.z)) +
                 r * (std::fabs(t.sweep1) + std::fabs(t.sweep2));
    if (cost < bestCost) {
      bestCost = cost;
      best = t;
      found = true;
    }
  }
  if (!found) return false;
  // The turn limit is tested on the shortest combination only; a longer one is not tried in its
  // place.
  if (std::fabs(best.sweep1) > turn.maxTurn || std::fabs(best.sweep2) > turn.maxTurn) return false;
  bool arc1 = std::fabs(best.sweep1) * r >= turn.arcStep, arc2 = std::fabs(best.sweep2) * r >= turn.arcStep;
  if (!arc1 && !arc2) return false;
  StraightPath path;
  // arcPoints runs from the tangent point back toward start, so start is added last and the path
  // reversed in place. The second arc already runs toward end and is appended as it comes. An arc
  // shorter than a step is left out, and the straight piece then begins or ends at the path point
  // itself.
  if (arc1) arcPoints(best.centre1, r, best.angle1, best.sweep1, turn.arcStep, &path);
  path.addPoint(start);
  path.reversed(&path);
  if (arc2) arcPoints(best.centre2, r, best.angle2, best.sweep2, turn.arcStep, &path);
  path.addPoint(end);
  return rewalkPath(path, turn.agentRadius, out);
}

bool NavigationGraph::turnSegment(const PathPoint& from, const PathPoint& to, const r3dV& hs, const r3dV& he,
                                  const Turn& turn, const float* radii, std::int32_t count, StraightPath* out) {
  bool start = !absent(hs), end = !absent(he);
  // Radii are tried in the order given and the first that works wins, so the caller's order sets
  // the preference.
  for (std::int32_t i = 0; i < count; ++i) {
    if (start && end) {
      if (twoArcTurn(from, to, hs, he, turn, radii[i], out)) return true;
    } else if (end) {
      if (oneArcTurn(from, to, he, turn, radii[i], out)) return true;
    } else if (start) {
      StraightPath backward;
      // oneArcTurn can only shape an arrival, so a departure is solved as the arrival of the
      // opposite walk, with the heading negated, and then reversed.
      if (!oneArcTurn(to, from, negated(hs), turn, radii[i], &backward)) continue;
      backward.reversed(out);
      return true;
    } else {
      return false;
    }
  }
  return false;
}

bool NavigationGraph::turnSegmentToward(const PathPoint& from, const PathPoint& to, const r3dV& following,
                                        const r3dV& hs, const Turn& turn, const float* radii, std::int32_t count,
                                        StraightPath* out) {
  r3dV he;
  if (!directionXZ(to.position(), following, kShortest, &he)) return false;
  return turnSegment(from, to, hs, he, turn, radii, count, out);
}

namespace {

// Appends a segment smoothed in the path's direction to the backward
// accumulator: reversed, without its last point.
void appendBackward(const StraightPath& segment, StraightPath* accumulator) {
  // The segment's first point is skipped because the next piece, or the closing addPoint in
  // smoothPath, supplies it; otherwise that corner would appear twice.
  for (std::int32_t i = segment.count - 1; i >= 1; --i) accumulator->addPoint(segment.points[i]);
}

}  // namespace

void NavigationGraph::smoothPath(const StraightPath& path, float agentRadius, const r3dV& startHeading,
                                 const r3dV& endHeading, float maxTurn, float arcStep, const float* radii,
                                 std::int32_t count, StraightPath* out) {
  // path and out may be one path.
  StraightPath reversedPath;
  // Works from the goal back to the start, so that when the arc into a corner is chosen, the way
  // out of that corner is already settled. Index 0 is the goal and n - 1 the start.
  path.reversed(&reversedPath);
  const StraightPath& r = reversedPath;
  std::int32_t n = r.count;
  Turn turn{maxTurn, agentRadius, arcStep};
  StraightPath segment;
  if (n < 2) {
    r.reversed(out);
    return;
  }
  if (n == 2) {
    const PathPoint& p0 = r.points[1];
    const PathPoint& p1 = r.points[0];
    if (turnSegment(p0, p1, startHeading, endHeading, turn, radii, count, &segment)) {
      *out = segment;
      return;
    }
    StraightPath plain;
    walkAppend(p0, p1.position(), agentRadius, &plain);
    plain.addPoint(p1);
    *out = plain;
    return;
  }
  StraightPath a;
  auto tryRadii = [&](auto&& attempt) {
    for (std::int32_t k = 0; k < count; ++k)
      if (attempt(radii[k])) return true;
    return false;
  };
  // The last segment takes the end heading only; the start heading waits for the first segment,
  // handled at the end of the loop below.
  bool smoothed = !absent(endHeading) && tryRadii([&](float radius) {
    return oneArcTurn(r.points[1], r.points[0], endHeading, turn, radius, &segment);
  });
  if (smoothed) {
    appendBackward(segment, &a);
  } else {
    walkAppend(r.points[0], r.points[1].position(), agentRadius, &a);
  }
  for (std::int32_t i = 1; i <= n - 2; ++i) {
    const PathPoint& x = r.points[i + 1];
    const PathPoint& y = r.points[i];
    // The point the finished part visits right after y, which may be a tangent point rather than
    // the next corner, so the arc into y arrives facing the real way on.
    r3dV following = a.last().position();
    // Only the path's first segment can use the start heading. If no radius meets both ends, the
    // segment is tried again without that heading, and after that walked straight.
    smoothed = i == n - 2 && !absent(startHeading) &&
               turnSegmentToward(x, y, following, startHeading, turn, radii, count, &segment);
    if (!smoothed)
      smoothed = tryRadii([&](float radius) { return oneArcToward(x, y, following, turn, radius, &segment); });
    if (smoothed) {
      appendBackward(segment, &a);
    } else {
      walkAppend(y, x.position(), agentRadius, &a);
    }
  }
  a.addPoint(r.points[n - 1]);
  a.reversed(out);
}

}  // namespace nav::navgrh
