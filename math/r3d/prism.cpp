/*
 * Builds, measures, moves and ray-tests upright prisms whose base corners are world (x, z) pairs
 * held as 2D x and y. The ray queries expand the prism into six polygons with r3dPrismQuadToFaces,
 * then test each face by its plane and by its outline. The facing of those polygons depends on the
 * turn of the base, so a prism of unknown winding has to pass through r3dPrismNormalize before it
 * is queried. Nothing is kept between calls, and routines that change a prism do so in place.
 */
#include "math/r3d/prism.h"

#include <cmath>

#include "math/r3d/containment.h"
#include "math/r3d/detail.h"
#include "math/r3d/intersect.h"
#include "math/r3d/matrix.h"
#include "math/r3d/polygon.h"
#include "math/r3d/vector.h"

using namespace r3d::detail;

namespace {

// Exit distance that r3dRayPrismSpan reports when the ray leaves through no side wall.
constexpr float kFar = 2000000.0f;

r3dV bottom(const r3dPRISM& p, int k) { return {p.base.v[k].x, p.floor, p.base.v[k].y}; }
r3dV top(const r3dPRISM& p, int k) { return {p.base.v[k].x, p.ceiling, p.base.v[k].y}; }

// Sets the count and the first four corners; the rest of the polygon's capacity keeps what it
// held.
void quad(r3dPOLY* f, const r3dV& a, const r3dV& b, const r3dV& c, const r3dV& d) {
  f->count = 4;
  f->v[0] = a;
  f->v[1] = b;
  f->v[2] = c;
  f->v[3] = d;
}

bool heightInside(const r3dV& p, const r3dPRISM& prism) {
  return prism.floor - 0.001f <= p.y && p.y <= prism.ceiling + 0.001f;
}

// World z becomes the 2D y here. The slack of 0.2 is far wider than the 0.001 allowed for height.
bool baseInside(const r3dV& p, const r3dPRISM& prism) {
  const r2dV q = {p.x, p.z};
  return r3dIsPointInConvexPolygon2D(&prism.base, &q, 0.2f);
}

// A zero vector has no direction and comes back unchanged, which avoids dividing by zero.
r2dV unitOrSelf(r2dV v) {
  float l = length(v);
  return l != 0.0f ? scale(v, 1.0f / l) : v;
}

}  // namespace

int r3dIsPointInPrism(const r3dV* p, const r3dPRISM* prism) { return heightInside(*p, *prism) && baseInside(*p, *prism); }
int r3dIsPointInPrismXZ(const r3dV* p, const r3dPRISM* prism) { return baseInside(*p, *prism); }

// Neighbouring faces run along their shared edge in opposite directions (face 0 goes from b0 to
// b3, face 4 from b3 to b0), so all six normals agree in sense. Reordering the corners of one face
// would break the entry and exit tests of the ray queries.
void r3dPrismQuadToFaces(const r3dPRISM* prism, r3dFACESET* out) {
  const r3dPRISM& p = *prism;
  r3dV b[4], t[4];
  for (int k = 0; k < 4; ++k) {
    b[k] = bottom(p, k);
    t[k] = top(p, k);
  }
  quad(&out->face[0], b[3], t[3], t[0], b[0]);
  quad(&out->face[1], b[2], t[2], t[3], b[3]);
  quad(&out->face[2], t[1], t[2], b[2], b[1]);
  quad(&out->face[3], t[0], t[1], b[1], b[0]);
  quad(&out->face[4], b[0], b[1], b[2], b[3]);
  quad(&out->face[5], t[3], t[2], t[1], t[0]);
}

void r3dPrismFace(const r3dPRISM* prism, int index, r3dPOLY* out) {
  if (index < 0 || index > 5) return;
  r3dFACESET faces;
  r3dPrismQuadToFaces(prism, &faces);
  *out = faces.face[index];
}

void r3dPrismCorners(const r3dPRISM* prism, r3dV out[8]) {
  for (int k = 0; k < 4; ++k) {
    out[k] = bottom(*prism, k);
    out[k + 4] = top(*prism, k);
  }
}

// Numbers the faces as r3dPrismQuadToFaces does but lists the corners in reverse: face 0 is B0,
// T0, T3, B3 here and B3, T3, T0, B0 there. To face the same way, the bottom corners must turn in
// the opposite direction.
void r3dCornersToFaces(const r3dV c[8], r3dFACESET* out) {
  quad(&out->face[0], c[0], c[4], c[7], c[3]);
  quad(&out->face[1], c[3], c[7], c[6], c[2]);
  quad(&out->face[2], c[1], c[2], c[6], c[5]);
  quad(&out->face[3], c[0], c[1], c[5], c[4]);
  quad(&out->face[4], c[3], c[2], c[1], c[0]);
  quad(&out->face[5], c[4], c[5], c[6], c[7]);
}

int r3dPrismNormalize(r3dPRISM* prism) {
  int code = r3dPoly2DMakeCCW(&prism->base);
  // Ordering comes before the thickness test: floor 5 and ceiling 2 differ by -3, which would
  // count as thin and stay inverted.
  r3dOrderAscending(&prism->floor, &prism->ceiling);
  if (prism->ceiling - prism->floor < 1e-6f) {
    prism->floor -= 1e-6f;
    prism->ceiling += 1e-6f;
  }
  return code;
}

// Besides the rectangle this demands a convex counter-clockwise base and a ceiling above the
// floor, so a prism that was not normalised can fail.
int r3dPrismIsBox(const r3dPRISM* prism) {
  const r3dPRISM& p = *prism;
  if (!r3dPoly2DIsConvexCCW(&p.base)) return 0;
  if (p.floor > p.ceiling - 1e-6f) return 0;
  const r2dV* v = p.base.v;
  r2dV e[4] = {sub(v[1], v[0]), sub(v[2], v[1]), sub(v[3], v[2]), sub(v[0], v[3])};
  float len[4];
  for (int i = 0; i < 4; ++i) len[i] = length(e[i]);
  // The negated comparisons also reject NaN lengths.
  if (!(std::fabs(len[0] - len[2]) < 0.005f) || !(std::fabs(len[1] - len[3]) < 0.005f)) return 0;
  // Must precede the divisions by len below.
  for (float l : len)
    if (l < 1e-6f) return 0;
  r2dV d[4];
  for (int i = 0; i < 4; ++i) d[i] = scale(e[i], 1.0f / len[i]);
  // The dot product of unit edges is the cosine of the corner, so 0.01 allows about 0.57 degrees
  // off a right angle.
  return std::fabs(dot(d[1], d[0])) < 0.01f && std::fabs(dot(d[1], d[2])) < 0.01f &&
         std::fabs(dot(d[2], d[3])) < 0.01f && std::fabs(dot(d[0], d[3])) < 0.01f;
}

// Direction (1, 0), size (4, 2, 6) and a centre at the origin give w = (2, 0) and p = (0, 3),
// hence corners (-2, -3), (2, -3), (2, 3), (-2, 3), floor -1 and ceiling 1.
void r3dMakeOrientedBoxPrism(const r3dV* centre, const r2dV* direction, const r3dV* size, r3dPRISM* out) {
  r2dV w = scale(unitOrSelf(*direction), size->x / 2.0f);
  // A quarter turn counter-clockwise from w, which makes the corners below counter-clockwise too.
  r2dV p = scale(unitOrSelf({-w.y, w.x}), size->z / 2.0f);
  r2dV c = {centre->x, centre->z};
  out->base.count = 4;
  out->base.v[0] = sub(sub(c, w), p);
  out->base.v[1] = sub(add(c, w), p);
  out->base.v[2] = add(add(c, w), p);
  out->base.v[3] = add(sub(c, w), p);
  out->floor = centre->y - size->y / 2.0f;
  out->ceiling = centre->y + size->y / 2.0f;
}

// With V0 (0, 0), V1 (10, 0), V2 (10, 4), V3 (0, 4), near x and z margins 1 and 2 and far ones 3
// and 5, the base becomes (-1, -2), (13, -2), (13, 9), (-1, 9). Negative margins shrink. The prism
// stays modified even when the result is 0.
int r3dPrismGrow(r3dPRISM* prism, const r3dV* far, const r3dV* near) {
  r2dV* v = prism->base.v;
  r2dV e1 = sub(v[1], v[0]);
  r2dV e3 = sub(v[3], v[0]);
  // A collapsed edge gives no direction to move along, so one is made up at a right angle to the
  // other edge, keeping the counter-clockwise turn.
  if (length(e1) < 0.00001f && length(e3) < 0.00001f) {
    e1 = {1.0f, 0.0f};
    e3 = {0.0f, 1.0f};
  } else if (length(e1) < 0.0001f) {
    e1 = {e3.y, -e3.x};
  } else if (length(e3) < 0.0001f) {
    e3 = {-e1.y, e1.x};
  }
  float l1 = length(e1), l3 = length(e3);
  r2dV u1 = unitOrSelf(e1), u3 = unitOrSelf(e3);
  const r3dV& F = *far;
  const r3dV& N = *near;
  v[0] = sub(v[0], add(scale(u1, N.x), scale(u3, N.z)));
  v[1] = add(v[1], sub(scale(u1, F.x), scale(u3, N.z)));
  v[2] = add(v[2], add(scale(u1, F.x), scale(u3, F.z)));
  v[3] = add(v[3], add(scale(u1, -N.x), scale(u3, F.z)));
  prism->floor -= N.y;
  prism->ceiling += F.y;
  if (prism->floor > prism->ceiling - 1e-6f) return 0;
  // Margins of -6 on both ends of an edge of length 10 would swap its ends, as 10 < 12.
  if (l1 < -(F.x + N.x) || l3 < -(F.z + N.z)) return 0;
  return 1;
}

int r3dPrismGrowUniform(r3dPRISM* prism, float mx, float my, float mz) {
  const r3dV m = {mx, my, mz};
  return r3dPrismGrow(prism, &m, &m);
}

float r3dPrismHeight(const r3dPRISM* prism) { return prism->ceiling - prism->floor; }
void r3dPrismEdgeFirst(const r3dPRISM* prism, r2dV* out) { *out = sub(prism->base.v[1], prism->base.v[0]); }
// Runs from V3 to V0, following the outline, so it is opposite to the V0-V3 direction used by
// r3dPrismGrow.
void r3dPrismEdgeLast(const r3dPRISM* prism, r2dV* out) { *out = sub(prism->base.v[0], prism->base.v[3]); }
float r3dPrismEdgeFirstLength(const r3dPRISM* prism) { return length(sub(prism->base.v[1], prism->base.v[0])); }
float r3dPrismEdgeLastLength(const r3dPRISM* prism) { return length(sub(prism->base.v[0], prism->base.v[3])); }

void r3dPrismCentre(const r3dPRISM* prism, r3dV* out) {
  const r2dV* v = prism->base.v;
  r2dV m = scale(add(add(v[0], v[1]), add(v[2], v[3])), 0.25f);
  *out = {m.x, (prism->floor + prism->ceiling) / 2.0f, m.y};
}

void r3dPrismTranslate(r3dPRISM* prism, const r3dV* offset) {
  if (!prism || !offset) return;
  prism->floor += offset->y;
  prism->ceiling += offset->y;
  for (int k = 0; k < 4; ++k) prism->base.v[k] = add(prism->base.v[k], r2dV{offset->x, offset->z});
}

void r3dPrismRotate(r3dPRISM* prism, float degrees) {
  if (!prism || std::fabs(degrees) < 1e-6f) return;
  r2dV* v = prism->base.v;
  // The pivot is fixed before the loop starts to overwrite the corners.
  r2dV c = scale(add(add(v[0], v[1]), add(v[2], v[3])), 0.25f);
  float r[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  r3dMatrix3Rotate(r, degrees, kR3dLocal);
  for (int k = 0; k < 4; ++k) {
    r2dV d = sub(v[k], c);
    // Row vector times matrix, so r[0] and r[3] form x; floor and ceiling are unaffected.
    v[k] = {c.x + d.x * r[0] + d.y * r[3], c.y + d.x * r[1] + d.y * r[4]};
  }
}

namespace {

// Measures from origin to hit, so the distance is right for a direction of any length.
int writePrismHit(const r3dV& origin, const r3dV& hit, int k, r3dV* point, float* distance, int* face) {
  if (point) *point = hit;
  if (distance) *distance = length(sub(hit, origin));
  if (face) *face = k;
  return 1;
}

}  // namespace

int r3dRayPrismHit(const r3dV* origin, const r3dV* dir, const r3dPRISM* prism, r3dV* point, float* distance,
                   int* face) {
  if (heightInside(*origin, *prism) && baseInside(*origin, *prism)) {
    if (point) *point = *origin;
    if (distance) *distance = 0.0f;
    if (face) *face = -1;
    return 2;
  }
  r3dFACESET faces;
  r3dPrismQuadToFaces(prism, &faces);
  // Stops at the first match in index order without comparing distances; a hit on a shared edge
  // goes to the lower index.
  for (int k = 0; k < 6; ++k) {
    const r3dPOLY& f = faces.face[k];
    r3dV n, hit;
    r3dPolygonNormal(&f, &n);
    if (r3dRayPlaneFront(origin, dir, &f.v[0], &n, &hit, nullptr) && r3dIsPointInPolygon(&f, &hit, 1e-6f))
      return writePrismHit(*origin, hit, k, point, distance, face);
  }
  return 0;
}

int r3dRayPrismFaceHit(const r3dV* origin, const r3dV* dir, const r3dPRISM* prism, r3dV* point, float* distance,
                       int* face) {
  r3dFACESET faces;
  r3dPrismQuadToFaces(prism, &faces);
  // From inside, the faces are turned round so that the front-side test accepts exits. Face
  // indices stay the same, since only the corner order changes.
  if (r3dIsPointInPrism(origin, prism))
    for (r3dPOLY& f : faces.face) r3dPolyReverse(&f);
  for (int k = 0; k < 6; ++k) {
    r3dV hit;
    if (r3dRayPolygonPlaneFront(origin, dir, &faces.face[k], &hit) && r3dIsPointInPolygon(&faces.face[k], &hit, 1e-6f))
      return writePrismHit(*origin, hit, k, point, distance, face);
  }
  return 0;
}

int r3dRayPrismSpan(const r3dV* origin, const r3dV* dir, const r3dPRISM* prism, float* near, float* far) {
  if (!near || !far) return 0;
  r3dFACESET faces;
  r3dPrismQuadToFaces(prism, &faces);
  // These starting values stand when no wall is entered or left: an origin inside keeps near at 0.
  float n0 = 0.0f, f0 = kFar;
  bool exit = false;
  for (const r3dPOLY& f : faces.face) {
    r3dV normal, hit;
    r3dPolygonNormal(&f, &normal);
    if (!r3dLinePlane(origin, dir, &f.v[0], &normal, &hit, nullptr)) continue;
    if (!r3dIsPointInPolygon(&f, &hit, 1e-6f)) continue;
    if (normal.x * normal.x + normal.z * normal.z < 0.1f) continue;  // floor and ceiling
    r3dV d = sub(hit, *origin);
    // The plane test works on the whole line, so hits behind the origin are dropped here.
    if (dot(*dir, d) < 0.0f) continue;
    float dist = length(d);
    float k = dot(*dir, normal);
    // Against the normal is an entry, along it an exit. With walls at x = 0 and x = 10, a ray
    // along +x from x = -5 gets near 5 and far 15.
    if (k < 0.0f) {
      n0 = std::fmax(n0, dist);
    } else if (k > 0.0f) {
      if (dist < f0) f0 = dist;
      exit = true;
    }
  }
  *near = n0;
  *far = f0;
  return exit;
}
