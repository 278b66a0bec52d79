#include "nav/navgrh/edge_plane_set.h"

#include <cmath>

namespace nav::navgrh {

namespace {

// Lines are clipped this far behind and beyond their two points.
constexpr float kLineReach = 2000000.0f;

r3dV along(const r3dV& start, float dx, float dy, float dz, float t) {
  return r3dV{start.x + t * dx, start.y + t * dy, start.z + t * dz};
}

}  // namespace

void EdgePlaneSet::addEdge(const r3dV& prev, const r3dV& cur, std::int32_t first, std::int32_t second) {
  if (count >= kCapacity) return;
  EdgePlane& e = planes[count++];
  float dx = cur.x - prev.x, dz = cur.z - prev.z;
  e.point = r3dV{prev.x, 0, prev.z};
  e.length = std::sqrt(dx * dx + dz * dz);
  e.normal = e.length == 0 ? r3dV{-dz, 0, dx} : r3dV{-dz / e.length, 0, dx / e.length};
  e.firstVertex = first;
  e.secondVertex = second;
}

bool EdgePlaneSet::contains(const r3dV& p) const { return span().contains(p); }

bool EdgePlaneSpan::contains(const r3dV& p) const {
  for (std::int32_t i = 0; i < count; ++i)
    if (planes[i].distance(p) > 0) return false;
  return true;
}

unsigned EdgePlaneSet::clip(const r3dV& start, const r3dV& end, float tMin, float tMax, r3dV* enterPoint,
                            std::int32_t* enterEdge, r3dV* leavePoint, std::int32_t* leaveEdge) const {
  return span().clip(start, end, tMin, tMax, enterPoint, enterEdge, leavePoint, leaveEdge);
}

unsigned EdgePlaneSpan::clip(const r3dV& start, const r3dV& end, float tMin, float tMax, r3dV* enterPoint,
                             std::int32_t* enterEdge, r3dV* leavePoint, std::int32_t* leaveEdge) const {
  std::int32_t enter = -1, leave = -1;
  float dx = end.x - start.x, dy = end.y - start.y, dz = end.z - start.z;
  if (count == 0) return 0;
  for (std::int32_t i = 0; i < count; ++i) {
    const EdgePlane& e = planes[i];
    float distance = e.distance(start);
    float h = e.normal.x * dx + e.normal.z * dz;
    if (h == 0) {
      if (-distance < 0) return 0;
      continue;
    }
    float l = -distance / h;
    r3dV hit = along(start, dx, dy, dz, l);
    if (h < 0 && l >= tMin && e.spans(hit)) {
      tMin = l;
      enter = i;
    }
    if (h > 0 && l <= tMax && e.spans(hit)) {
      tMax = l;
      leave = i;
    }
    if (tMin > tMax) return 0;
  }
  if (enter == -1 && leave == -1) return 0;
  unsigned found = 0;
  if (enter != -1) {
    if (enterPoint) *enterPoint = along(start, dx, dy, dz, tMin);
    if (enterEdge) *enterEdge = enter;
    found |= EdgePlaneSet::kEntered;
  }
  if (leave != -1) {
    if (leavePoint) *leavePoint = along(start, dx, dy, dz, tMax);
    if (leaveEdge) *leaveEdge = leave;
    found |= EdgePlaneSet::kLeft;
  }
  return found;
}

unsigned EdgePlaneSet::clipSegment(const r3dV& start, const r3dV& end, r3dV* enterPoint, std::int32_t* enterEdge,
                                   r3dV* leavePoint, std::int32_t* leaveEdge) const {
  return clip(start, end, 0, 1, enterPoint, enterEdge, leavePoint, leaveEdge);
}

unsigned EdgePlaneSet::clipLine(const r3dV& start, const r3dV& end, r3dV* enterPoint, std::int32_t* enterEdge,
                                r3dV* leavePoint, std::int32_t* leaveEdge) const {
  return clip(start, end, -kLineReach, kLineReach, enterPoint, enterEdge, leavePoint, leaveEdge);
}

}  // namespace nav::navgrh
