/*
 * Walks a character over the navigation mesh along paths to random destinations. placeAt puts it
 * on the mesh and sets placed_, position_ and polygon_, which chooseDestination needs before it
 * can fill path_ and raise hasPath_. walkAlongPath then moves distance_ along that path on each
 * call until the end is passed, which clears hasPath_ and allows a new choice. position_,
 * direction_ and pitch_ are the state, and updateNodeTransform copies them to the scene's root
 * node, so it has to follow a change to them. Footsteps are separate: a ray cast downward picks
 * the sound from the surface hit.
 */
#include "game/npc/base_walking_npc_instance.h"

#include <cmath>

#include "game/environment/scene_instance.h"
#include "game/physics/body_properties.h"
#include "game/physics/physics_world.h"
#include "gfx/effects/node_name_index.h"
#include "gfx/scene/scene_node.h"
#include "math/random/random.h"
#include "math/scalar/scalar.h"
#include "math/types/matrix44.h"
#include "nav/nav_mesh.h"
#include "nav/navigation_data.h"
#include "nav/visgrh/visibility_graph.h"
#include "platform/physics/collision_object.h"
#include "platform/physics/rigid_body.h"

namespace game::npc {

namespace {

// Brings a 15-bit draw, 0 to 32767, to the range 0 to 1.
constexpr float kInverseRandMax = 1.0f / 32767.0f;
constexpr float kPlaceSearch = 2.0f;
constexpr float kDestinationSearch = 5.0f;
constexpr float kMaxTurn = 3.1415927f;
constexpr float kArcStep = 0.2f;
constexpr std::int32_t kTurnRadii = 4;
constexpr float kPitchKeep = 0.95f;
constexpr float kPitchFollow = 0.05f;
constexpr float kRadiansToDegrees = 57.295776f;
constexpr float kDegreesToRadians = 0.017453292f;

r3dV toR3d(const math::Vector4& v) { return {v.x, v.y, v.z}; }
math::Vector4 onSurface(const r3dV& v) { return {v.x, v.y, v.z, 0}; }

}  // namespace

BaseWalkingNPCInstance::BaseWalkingNPCInstance(const EnvironmentEntry* entry, bool shared, bool registerAnimation)
    : EnvironmentObject(entry, shared, registerAnimation) {}

BaseWalkingNPCInstance::~BaseWalkingNPCInstance() = default;

// The facing is ignored; the character keeps the direction_ it had.
void BaseWalkingNPCInstance::placeFacing(const math::Vector4& position, const math::Vector4&) { placeAt(position); }

// Only the translation row is used. Rotation in the matrix is dropped, since the node's turn is
// rebuilt from direction_.
void BaseWalkingNPCInstance::setTransform(const math::Matrix44& matrix) {
  placeAt({matrix.m[3][0], matrix.m[3][1], matrix.m[3][2], 0});
}

// chooseDestination asks this about the raw random point, before it is fitted to the polygon and
// before any path search.
bool BaseWalkingNPCInstance::acceptsDestination(const math::Vector4&) { return true; }

// The path must be longer than the character is wide: at radius 0.5 a length of 1.0 is refused and
// 1.2 is taken.
bool BaseWalkingNPCInstance::acceptsPath(const nav::StraightPath& path) { return path.length > 2.0f * radius(); }

void BaseWalkingNPCInstance::placeAt(const math::Vector4& point) {
  float r = radius();
  r3dV landed{};
  std::int32_t landedPolygon = -1;
  nav::navgrh::NavigationGraph* graph = nav::NavMesh::getNavigationGraph();
  // If there is no graph or no room, the character still moves to the raw point, but placed_ stays
  // false and both choosing a destination and walking refuse to work.
  placed_ = graph && graph->placePoint(toR3d(point), r, kPlaceSearch * r, &landed, &landedPolygon);
  position_ = placed_ ? onSurface(landed) : point;
  // Needs the new position_, from which it finds polygon_. It also drops a path that began at the
  // old place.
  snapToNavigation();
  updateNodeTransform();
  animate(kTransformAnimationStep);
  teleportBodies();
}

// The path is dropped even when no polygon is found; the result speaks only of the polygon.
bool BaseWalkingNPCInstance::snapToNavigation() {
  hasPath_ = false;
  nav::navgrh::NavigationGraph* graph = nav::NavMesh::getNavigationGraph();
  return graph && graph->findClosestPolygon(toR3d(position_), &polygon_);
}

// With 101 polygons a draw of 16384 gives about 50.0015, cut to 50. count must be at least 1,
// which chooseDestination checks.
std::int32_t BaseWalkingNPCInstance::targetPolygon(std::int32_t draw, std::int32_t count) {
  // Single precision throughout: only the top draw reaches count - 1.
  return static_cast<std::int32_t>(static_cast<float>(draw) * kInverseRandMax * static_cast<float>(count - 1));
}

// Makes one random attempt, so false is an ordinary result and callers can simply try again.
bool BaseWalkingNPCInstance::chooseDestination() {
  if (!placed_ || hasPath_) return false;
  nav::NavigationData* data = nav::NavMesh::getNavigationData();
  if (!data || !data->navigationGraph || !data->visibilityGraph) return false;
  nav::navgrh::NavigationGraph& graph = *data->navigationGraph;
  auto count = static_cast<std::int32_t>(graph.vertexCount);
  // The polygon under the character belongs to this graph only if it is in range.
  if (count <= 0 || polygon_ < 0 || polygon_ >= count) return false;
  std::int32_t target = targetPolygon(math::rand15(), count);
  // Staying in the same polygon is no journey, and an unconnected one is turned down before the
  // costlier path search.
  if (target == polygon_ || !graph.polygonsConnected(polygon_, target)) return false;
  math::Vector4 p;
  randomPointInPolygon(target, &p);
  p.w = 0;
  if (!acceptsDestination(p)) return false;
  float r = radius();
  r3dV goal{};
  std::int32_t goalPolygon = -1;
  if (!graph.placePointInPolygon(target, toR3d(p), r, kDestinationSearch * r, &goal, &goalPolygon)) return false;
  // From here the path is searched and smoothed with the radius of the chosen class, while placing
  // the goal used the character's own.
  nav::visgrh::RadiusClass cls = data->visibilityGraph->selectRadiusClass(r);
  float c = cls.radius;
  // This writes straight into path_. A refused result may stay there, but hasPath_ is still false,
  // so the walking methods ignore it.
  bool found = data->findPath(toR3d(position_), goal, cls, false, &path_);
  bool accepted = acceptsPath(path_);
  if (!found || !accepted) return false;
  // Turn radii from wide to tight: for a class radius of 0.4 they are 0.8, 0.4, 0.1 and 0.04.
  const float radii[kTurnRadii] = {2.0f * c, c, 0.25f * c, 0.1f * c};
  // The direction wanted on arrival is the straight line from start to goal, laid flat.
  math::Vector4 heading = {goal.x - position_.x, 0, goal.z - position_.z, 0};
  math::normalize3(heading, heading);
  distance_ = 0;
  graph.smoothPath(path_, c, toR3d(direction_), toR3d(heading), kMaxTurn, kArcStep, radii, kTurnRadii, &path_);
  // Comes after smoothing, so that the points smoothing made are snapped as well.
  graph.snapPathToPolygons(&path_);
  hasPath_ = true;
  return true;
}

// Once an attempt succeeds the rest return false at once, because hasPath_ is set; the first path
// found is kept. With n at 0 the result is false.
bool BaseWalkingNPCInstance::tryChooseDestination(std::int32_t n) {
  bool any = false;
  for (std::int32_t i = 0; i < n; ++i)
    if (chooseDestination()) any = true;
  return any;
}

// Averages the corners with weights scaled to sum to 1, which keeps the point inside a convex
// polygon. Draws of 8191, 8191 and 16382 become weights of 1/4, 1/4 and 1/2.
void BaseWalkingNPCInstance::combineCorners(const nav::navgrh::PolygonVertices& corners, const std::int32_t* draws,
                                            math::Vector4* out) {
  float weights[nav::navgrh::Polygon::kMaxCorners];
  float sum = 0;
  for (std::int32_t i = 0; i < corners.count; ++i) {
    weights[i] = static_cast<float>(draws[i]) * kInverseRandMax;
    sum += weights[i];
  }
  // Every draw 0 weighs nothing: the first corner stands for the polygon.
  if (!(sum > 0)) {
    *out = corners.count > 0 ? onSurface(corners.points[0]) : math::Vector4{0, 0, 0, 0};
    return;
  }
  float scale = 1.0f / sum;
  math::Vector4 p = {0, 0, 0, 0};
  for (std::int32_t i = 0; i < corners.count; ++i) {
    float w = weights[i] * scale;
    p.x += w * corners.points[i].x;
    p.y += w * corners.points[i].y;
    p.z += w * corners.points[i].z;
  }
  *out = p;
}

// On false, out is left untouched. The points gather toward the polygon's middle instead of
// spreading evenly.
bool BaseWalkingNPCInstance::randomPointInPolygon(std::int32_t polygon, math::Vector4* out) const {
  nav::navgrh::NavigationGraph* graph = nav::NavMesh::getNavigationGraph();
  if (!graph || polygon < 0 || static_cast<std::uint32_t>(polygon) >= graph->vertexCount) return false;
  nav::navgrh::PolygonVertices corners;
  graph->getPolygonVertices(polygon, &corners);
  std::int32_t draws[nav::navgrh::Polygon::kMaxCorners];
  for (std::int32_t i = 0; i < corners.count; ++i) draws[i] = math::rand15();
  combineCorners(corners, draws, out);
  return true;
}

// Searches between polygons the caller already knows and writes to the caller's path. It neither
// smooths the result nor starts a walk, as hasPath_ is not touched.
bool BaseWalkingNPCInstance::planPath(const math::Vector4& from, std::int32_t fromPolygon, const math::Vector4& to,
                                      std::int32_t toPolygon, nav::StraightPath* path) {
  nav::NavigationData* data = nav::NavMesh::getNavigationData();
  if (!data || !data->navigationGraph || !data->visibilityGraph) return false;
  nav::visgrh::RadiusClass cls = data->visibilityGraph->selectRadiusClass(radius());
  return data->findPathBetween(toR3d(from), fromPolygon, toR3d(to), toPolygon, cls, false, path);
}

// The angle step is in degrees: a rotationSpeed of 90 with dt 0.1 allows 9 degrees in this call.
// Only x and z of the wanted direction count.
void BaseWalkingNPCInstance::turnToward(const math::Vector4& direction, float rotationSpeed, float dt) {
  // walkStep can leave a slope in direction_, so y is cleared before the angle is taken.
  math::Vector4 flat = {direction_.x, 0, direction_.z, 0};
  math::normalize3(direction_, flat);
  float current = std::atan2(direction_.z, direction_.x) * kRadiansToDegrees;
  float goal = std::atan2(direction.z, direction.x) * kRadiansToDegrees;
  float a = math::approachAngleDeg(current, goal, rotationSpeed * dt) * kDegreesToRadians;
  math::normalize3(direction_, {std::cos(a), 0, std::sin(a), 0});
  updateNodeTransform();
}

gfx::SceneNode* BaseWalkingNPCInstance::findNode(const char* name) const {
  gfx::SceneInstance* scene = instance();
  if (!scene || !scene->index || !name) return nullptr;
  return scene->index->findAllByCopy(name).get();
}

// Puts the character exactly on the path at distance_; only the facing lags behind. A blend of
// 0.25 keeps three quarters of the old direction, and 1 faces the movement at once.
void BaseWalkingNPCInstance::walkStep(float blend) {
  if (!placed_ || path_.count < 1 || !hasPath_) return;
  r3dV at{};
  path_.pointAtDistance(distance_, false, &at);
  math::Vector4 p = onSurface(at);
  math::Vector4 d = {p.x - position_.x, p.y - position_.y, p.z - position_.z, 0};
  // Without movement there is no direction to normalise, so facing and pitch stay as they are.
  if (std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) > 0) {
    math::Vector4 m;
    math::normalize3(m, d);
    math::Vector4 turned = {(1 - blend) * direction_.x + blend * m.x, (1 - blend) * direction_.y + blend * m.y,
                            (1 - blend) * direction_.z + blend * m.z, 0};
    math::normalize3(direction_, turned);
    float elevation = std::atan2(m.y, std::sqrt(m.x * m.x + m.z * m.z));
    // Eases toward the negative of the slope. Climbing at 0.2 radians from pitch 0 gives -0.01 on
    // the first step and nears -0.2. The easing is per call and does not depend on dt.
    pitch_ = kPitchKeep * pitch_ - kPitchFollow * elevation;
  }
  position_ = p;
  updateNodeTransform();
}

bool BaseWalkingNPCInstance::walkAlongPath(float speed, float dt, float blend) {
  if (!hasPath_) return false;
  distance_ += speed * dt;
  // Passing the end takes no last step: at length 10, going from 9.9 to 10.1 leaves the character
  // where it stood. The snap clears hasPath_ and refreshes polygon_ for the next choice.
  if (distance_ > path_.length) {
    snapToNavigation();
    return false;
  }
  walkStep(blend);
  return true;
}

void BaseWalkingNPCInstance::updateNodeTransform() {
  gfx::SceneInstance* scene = instance();
  if (!scene || !scene->root) return;
  math::Matrix44 turn, move, m;
  // The angle is measured from the z axis, so a direction along +z means no turn.
  math::Matrix44::setRotationY(turn, std::atan2(direction_.x, direction_.z));
  math::Matrix44::setTranslation(move, position_);
  math::Matrix44::multiply(m, turn, move);
  if (alignsToGround()) {
    math::Matrix44 tilt;
    math::Matrix44::setRotationX(tilt, pitch_);
    // The tilt goes in front of the turn and so applies first, about the character's own x axis,
    // whichever way it faces.
    math::Matrix44::multiply(m, tilt, m);
  }
  scene->root->setLocalMatrix(m);
  scene->root->updateWorldMatrix();
}

void BaseWalkingNPCInstance::playFootstep() {
  PhysicsWorld* world = PhysicsWorld::get();
  if (!world) return;
  PhysicsRayHit hit{};
  // The ray starts above the feet, so a floor level with position_ is still below its start.
  const math::Vector4 from = {position_.x, position_.y + kFootstepRise, position_.z, 0};
  if (!world->castRayAlong(from, {0, -1, 0, 0}, kFootstepReach, hit, 0)) return;
  const platform::physics::RigidBody* body = hit.collidable ? hit.collidable->asRigidBody() : nullptr;
  std::uint64_t surface = 0;
  // A body without a surface property makes no sound.
  if (!body || !physics::findBodyProperty(*body, kSurfaceTypeProperty, &surface)) return;
  const float at[4] = {position_.x, position_.y, position_.z, position_.w};
  const float still[4] = {0, 0, 0, 0};
  // The emitter is moved before the event is posted, so the step sounds from the character's
  // present place.
  emitter().setPosition(at, still);
  const char* event = nullptr;
  // Surfaces 6 and 7 share one sound; a value not listed here stays silent.
  switch (static_cast<std::uint32_t>(surface)) {
    case 6:
    case 7:
      event = kSandStep;
      break;
    case 8:
      event = kWoodStep;
      break;
    case 9:
      event = kConcreteStep;
      break;
    default:
      return;
  }
  emitter().postEvent(event);
}

}  // namespace game::npc
