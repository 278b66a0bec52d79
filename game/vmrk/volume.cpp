/*
 * Answers geometric questions about a tagged volume that is a box, a prism, a cylinder or a
 * sphere, and moves or clones such volumes. Most functions check for null, then switch on the
 * type, and a type without a case gives that function's neutral result. Closest-point queries pair
 * a per-shape helper, which finds the surface point and face, with isPointInVolume, which decides
 * whether that answer is used. Nothing is kept between calls. Prism vertices are read only after a
 * check of their count, and a base polygon's y is the world z.
 */
#include "game/vmrk/volume.h"

#include <algorithm>
#include <cmath>

#include "math/r3d/box.h"
#include "math/r3d/containment.h"
#include "math/r3d/distance.h"
#include "math/r3d/prism.h"

namespace vmrk {

namespace {

// Serves as a starting value for minimum searches, so a volume this far away or farther is not
// found by closestPointOnVolumes.
constexpr float kFar = 2000000.0f;

// A prism outside the record's capacity holds nothing and moves nothing.
bool validPrism(const r3dPRISM& prism) { return prism.base.count >= 3 && prism.base.count <= kR3dPolyCapacity; }

float lengthOf(float x, float y, float z) { return std::sqrt(x * x + y * y + z * z); }

// The nearest point of the base polygon's region to (x, z), and the edge it lies
// on (-1 inside).
r2dV closestInBase(const r2dPOLY& base, r2dV p, int* edge) {
  *edge = -1;
  if (r3dIsPointInConvexPolygon2D(&base, &p, 0.0f)) return p;
  r2dV best = p;
  float bestSq = kFar * kFar;
  for (int k = 0; k < base.count; ++k) {
    r2dV foot;
    float dsq = r3dPointSegDistSq2D(&p, &base.v[k], &base.v[(k + 1) % base.count], &foot, nullptr);
    // The strict comparison keeps the lower edge index when two edges are equally near, as happens
    // at a shared corner.
    if (dsq < bestSq) {
      bestSq = dsq;
      best = foot;
      *edge = k;
    }
  }
  return best;
}

int closestOnBox(const r3dV& p, const r3dBBOX& b, r3dV* out) {
  // The face is the one the point lies farthest beyond.
  const float beyond[6] = {b.min.z - p.z, p.x - b.max.x, p.z - b.max.z, b.min.x - p.x, b.min.y - p.y, p.y - b.max.y};
  *out = {std::clamp(p.x, b.min.x, b.max.x), std::clamp(p.y, b.min.y, b.max.y), std::clamp(p.z, b.min.z, b.max.z)};
  // For the unit box and the point (3, 0.5, 0.5), the largest entry is 3 - 1 = 2 at index 1, the
  // high x face. Ties go to the lowest index. An inside point has only negative entries and still
  // gets an index, which closestPointOnVolume replaces with -1.
  return static_cast<int>(std::max_element(beyond, beyond + 6) - beyond);
}

int closestOnPrism(const r3dV& p, const r3dPRISM& prism, r3dV* out) {
  int edge;
  r2dV q = closestInBase(prism.base, {p.x, p.z}, &edge);
  float y = std::clamp(p.y, prism.floor, prism.ceiling);
  *out = {q.x, y, q.y};
  const int n = prism.base.count;
  // Over the footprint no side is exceeded, so the large negative value leaves the choice to floor
  // and ceiling.
  float sideBeyond = edge < 0 ? -kFar : std::hypot(p.x - q.x, p.z - q.y);
  float below = prism.floor - p.y, above = p.y - prism.ceiling;
  // Sides are numbered against the edge order: with n = 5, edge 0 gives face 4 and edge 4 gives
  // face 0. A side wins a tie with floor or ceiling.
  if (sideBeyond >= below && sideBeyond >= above) return (2 * n - 1 - edge) % n;
  return below >= above ? n : n + 1;
}

int closestOnCylinder(const r3dV& p, const r3dCYLINDER& c, r3dV* out) {
  float dx = p.x - c.base.x, dz = p.z - c.base.z;
  float r = std::hypot(dx, dz);
  // Only points beyond the radius are pulled in. A point on the axis has r = 0 and takes the other
  // branch, so no division by zero happens.
  float s = r > c.radius ? c.radius / r : 1.0f;
  *out = {c.base.x + dx * s, std::clamp(p.y, c.base.y, c.base.y + c.height), c.base.z + dz * s};
  return -1;
}

int closestOnSphere(const r3dV& p, const r3dSPHERE& s, r3dV* out) {
  float dx = p.x - s.centre.x, dy = p.y - s.centre.y, dz = p.z - s.centre.z;
  float d = lengthOf(dx, dy, dz);
  // This scales the offset onto the surface, even from inside. At the exact centre there is no
  // direction, and the centre itself is returned.
  float k = d > 0.0f ? s.radius / d : 0.0f;
  *out = {s.centre.x + dx * k, s.centre.y + dy * k, s.centre.z + dz * k};
  return -1;
}

}  // namespace

bool isPointInVolume(const r3dV* point, const r3dBVOL* volume) {
  if (!point || !volume) return false;
  const r3dV& p = *point;
  switch (volume->type) {
    case kBox:
      return r3dIsPointInBox(point, &volume->box) != 0;
    case kPrism:
      return validPrism(volume->prism) && r3dIsPointInPrism(point, &volume->prism) != 0;
    case kCylinder: {
      const r3dCYLINDER& c = volume->cylinder;
      float dy = p.y - c.base.y;
      // The base plane itself is excluded, while the top plane is included with a little slack.
      if (dy < 0.000001f || dy > c.height + 0.000001f) return false;
      float dx = p.x - c.base.x, dz = p.z - c.base.z;
      // The slack is added to the squared radius, so it is not a distance; the sphere's 0.001
      // below is.
      return dx * dx + dz * dz < c.radius * c.radius + 0.000002f;
    }
    case kSphere: {
      const r3dSPHERE& s = volume->sphere;
      return lengthOf(p.x - s.centre.x, p.y - s.centre.y, p.z - s.centre.z) <= s.radius + 0.001f;
    }
    default:
      return false;
  }
}

bool isPointInVolumeXZ(const r3dV* point, const r3dBVOL* volume) {
  if (!point || !volume) return false;
  const r3dV& p = *point;
  switch (volume->type) {
    case kBox: {
      const r3dBBOX& b = volume->box;
      return p.x >= b.min.x - 0.0001f && p.x <= b.max.x + 0.0001f && p.z >= b.min.z - 0.0001f &&
             p.z <= b.max.z + 0.0001f;
    }
    case kPrism:
      return validPrism(volume->prism) && r3dIsPointInPrismXZ(point, &volume->prism) != 0;
    case kSphere: {
      const r3dSPHERE& s = volume->sphere;
      return std::hypot(p.x - s.centre.x, p.z - s.centre.z) <= s.radius + 0.001f;
    }
    // Cylinders land here too, so their XZ answer is false for any point.
    default:
      return false;
  }
}

int findFirstPointInVolume(const r3dV* points, int count, const r3dBVOL* volume) {
  if (!points || !volume) return -1;
  for (int k = 0; k < count; ++k)
    if (isPointInVolume(&points[k], volume)) return k;
  return -1;
}

void translateVolume(r3dBVOL* volume, const r3dV* offset) {
  if (!volume || !offset) return;
  const r3dV& d = *offset;
  switch (volume->type) {
    case kBox:
      r3dBoxTranslate(&volume->box, offset, &volume->box);
      break;
    case kPrism: {
      r3dPRISM& prism = volume->prism;
      // Looping over a count outside the capacity would write past the vertex array.
      if (!validPrism(prism)) return;
      prism.floor += d.y;
      prism.ceiling += d.y;
      for (int k = 0; k < prism.base.count; ++k) {
        prism.base.v[k].x += d.x;
        // The polygon's second coordinate is world z, hence d.z and not d.y.
        prism.base.v[k].y += d.z;
      }
      break;
    }
    case kCylinder:
      // Release undoes a placement's offset by translating back, so a cylinder moves too.
      volume->cylinder.base = {volume->cylinder.base.x + d.x, volume->cylinder.base.y + d.y,
                               volume->cylinder.base.z + d.z};
      break;
    case kSphere:
      volume->sphere.centre = {volume->sphere.centre.x + d.x, volume->sphere.centre.y + d.y,
                               volume->sphere.centre.z + d.z};
      break;
    default:
      break;
  }
}

bool getVolumeCenter(const r3dBVOL* volume, r3dV* out) {
  if (!volume || !out) return false;
  switch (volume->type) {
    case kBox: {
      const r3dBBOX& b = volume->box;
      *out = {(b.min.x + b.max.x) / 2, (b.min.y + b.max.y) / 2, (b.min.z + b.max.z) / 2};
      return true;
    }
    case kPrism: {
      const r3dPRISM& prism = volume->prism;
      if (!validPrism(prism)) return false;
      float sx = 0, sz = 0;
      for (int k = 0; k < prism.base.count; ++k) {
        sx += prism.base.v[k].x;
        sz += prism.base.v[k].y;
      }
      float n = static_cast<float>(prism.base.count);
      *out = {sx / n, (prism.floor + prism.ceiling) / 2, sz / n};
      return true;
    }
    case kSphere:
      *out = volume->sphere.centre;
      return true;
    // Cylinders have no centre here; out is left untouched, so callers must check the result.
    default:
      return false;
  }
}

void getVolumeBounds(const r3dBVOL* volume, r3dBBOX* out) {
  if (!volume || !out) return;
  switch (volume->type) {
    case kBox:
      *out = volume->box;
      break;
    case kPrism: {
      const r3dPRISM& prism = volume->prism;
      r3dBBOX b{{kFar, prism.floor, kFar}, {-kFar, prism.ceiling, -kFar}};
      // An invalid prism skips the loop and keeps x and z bounds with min above max, which marks
      // them as empty.
      int n = validPrism(prism) ? prism.base.count : 0;
      for (int k = 0; k < n; ++k) {
        b.min.x = std::min(b.min.x, prism.base.v[k].x);
        b.max.x = std::max(b.max.x, prism.base.v[k].x);
        b.min.z = std::min(b.min.z, prism.base.v[k].y);
        b.max.z = std::max(b.max.z, prism.base.v[k].y);
      }
      *out = b;
      break;
    }
    case kCylinder: {
      const r3dCYLINDER& c = volume->cylinder;
      *out = {{c.base.x - c.radius, c.base.y, c.base.z - c.radius},
              {c.base.x + c.radius, c.base.y + c.height, c.base.z + c.radius}};
      break;
    }
    case kSphere: {
      const r3dSPHERE& s = volume->sphere;
      *out = {{s.centre.x - s.radius, s.centre.y - s.radius, s.centre.z - s.radius},
              {s.centre.x + s.radius, s.centre.y + s.radius, s.centre.z + s.radius}};
      break;
    }
    // Nothing is written for an unknown type, so the caller should initialise the box beforehand.
    default:
      break;
  }
}

// The measure differs by shape: the diagonal for a box, the widest base distance without height
// for a prism, the diameter for a sphere. A cylinder uses the diagonal of its upright section, so
// radius 2 and height 3 give hypot(4, 3) = 5.
float getVolumeSize(const r3dBVOL* volume) {
  if (!volume) return 0.0f;
  switch (volume->type) {
    case kBox: {
      const r3dBBOX& b = volume->box;
      return lengthOf(b.max.x - b.min.x, b.max.y - b.min.y, b.max.z - b.min.z);
    }
    case kPrism: {
      const r2dPOLY& base = volume->prism.base;
      if (!validPrism(volume->prism)) return 0.0f;
      float widest = 0.0f;
      for (int i = 0; i < base.count; ++i)
        for (int j = i + 1; j < base.count; ++j)
          widest = std::max(widest, std::hypot(base.v[i].x - base.v[j].x, base.v[i].y - base.v[j].y));
      return widest;
    }
    case kCylinder:
      return std::hypot(2 * volume->cylinder.radius, volume->cylinder.height);
    case kSphere:
      return 2 * volume->sphere.radius;
    default:
      return 0.0f;
  }
}

// Returns 0 when there is no answer and the outputs are untouched, 1 for an outside point and 2
// for an inside one. An inside point is its own closest point, with distance 0 and face -1. Each
// output may be null.
int closestPointOnVolume(const r3dV* point, const r3dBVOL* volume, r3dV* closest, float* distance, int* face) {
  if (!point || !volume) return 0;
  const r3dV& p = *point;
  r3dV q;
  int f;
  switch (volume->type) {
    case kBox: f = closestOnBox(p, volume->box, &q); break;
    case kPrism:
      if (!validPrism(volume->prism)) return 0;
      f = closestOnPrism(p, volume->prism, &q);
      break;
    case kCylinder: f = closestOnCylinder(p, volume->cylinder, &q); break;
    case kSphere: f = closestOnSphere(p, volume->sphere, &q); break;
    default: return 0;
  }
  // This test has its own tolerances, so a point 0.00005 past a box face counts as inside and is
  // returned unchanged.
  bool inside = isPointInVolume(point, volume);
  if (closest) *closest = inside ? p : q;
  if (distance) *distance = inside ? 0.0f : lengthOf(p.x - q.x, p.y - q.y, p.z - q.z);
  if (face) *face = inside ? -1 : f;
  return inside ? 2 : 1;
}

bool closestPointOnVolumes(const r3dV* point, const r3dBVOL* volumes, int count, r3dV* closest, float* distance) {
  if (!point || !volumes) return false;
  bool found = false;
  float best = kFar;
  r3dV bestPoint{};
  for (int k = 0; k < count; ++k) {
    r3dV q;
    float d;
    // The return value must be tested first, because d is not set when it is 0. Equal distances
    // keep the earlier volume, and once a point is inside one, no later volume can replace it.
    if (closestPointOnVolume(point, &volumes[k], &q, &d, nullptr) == 0 || d >= best) continue;
    found = true;
    best = d;
    bestPoint = q;
  }
  if (found && closest) *closest = bestPoint;
  if (found && distance) *distance = best;
  return found;
}

bool closestSegmentContact(const r3dV* point, float length, const r3dBVOL* volume, r3dV* contact, float* distance) {
  if (!point || !volume) return false;
  float floor, ceiling;
  bool over;
  if (volume->type == kBox) {
    floor = volume->box.min.y;
    ceiling = volume->box.max.y;
    over = isPointInVolumeXZ(point, volume);
  } else if (volume->type == kPrism && validPrism(volume->prism)) {
    floor = volume->prism.floor;
    ceiling = volume->prism.ceiling;
    r2dV p{point->x, point->z};
    // The prism footprint is tested without slack, whereas the box above allows 0.0001.
    over = r3dIsPointInConvexPolygon2D(&volume->prism.base, &p, 0.0f) != 0;
  } else {
    return false;
  }
  if (!over) return false;
  // The segment runs upward from the point, so the floor is tried first as the nearer surface.
  // From y = 1 between floor 0 and ceiling 2, the floor gives -1 and is skipped, and the ceiling
  // gives 1.
  for (float y : {floor, ceiling}) {
    float d = y - point->y;
    if (d < 0.0f || d > length) continue;
    if (contact) *contact = {point->x, y, point->z};
    if (distance) *distance = d;
    return true;
  }
  return false;
}

int closestPointXZ(const r3dV* point, const r3dBBOX* box, r3dV* closest) {
  if (!point || !box) return 0;
  r3dV q{std::clamp(point->x, box->min.x, box->max.x), point->y, std::clamp(point->z, box->min.z, box->max.z)};
  // Clamping changes nothing for a point within the rectangle, so the edges count as inside.
  // Height is carried through and never tested.
  bool inside = q.x == point->x && q.z == point->z;
  if (closest) *closest = q;
  return inside ? 2 : 1;
}

bool isPointInCone(const r3dV* point, const Cone* cone, float cosLimit) {
  if (!point || !cone) return false;
  float dx = point->x - cone->apex.x, dy = point->y - cone->apex.y, dz = point->z - cone->apex.z;
  float d = lengthOf(dx, dy, dz);
  if (d > cone->range) return false;
  // The apex must be accepted before the division by d below.
  if (d == 0.0f) return true;
  // Dividing by d alone yields a cosine only if the axis has unit length.
  float along = (dx * cone->axis.x + dy * cone->axis.y + dz * cone->axis.z) / d;
  return along >= cosLimit;
}

bool isPointInCone(const r3dV* point, const Cone* cone) {
  // The null check must come before limitAngle is read; the other overload handles a null point.
  // Callers testing many points can compute the cosine once and use that overload.
  return cone && isPointInCone(point, cone, std::cos(cone->limitAngle));
}

NamedVolume* cloneNamedVolume(const r3dBVOL* volume, const char* name) {
  if (!volume || !name) return nullptr;
  // The caller owns the result and hands it back through releaseNamedVolume, which also accepts
  // null.
  return new NamedVolume{*volume, name};
}

void releaseNamedVolume(NamedVolume* named) { delete named; }

}  // namespace vmrk
