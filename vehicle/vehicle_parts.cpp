// What the player sees of the car follows its physics: the near or far
// mesh by the camera's distance, the wheels and axles from the kit's
// wheels, the antenna nodes from its bodies, the root from the chassis
// (larger for a far computer's car), and the wheels' drawn spin.
#include <algorithm>
#include <cmath>

#include "app/vels/options.h"
#include "game/camera/game_camera.h"
#include "game/level/mesh_layout.h"
#include "game/physics/conversions.h"
#include "game/level/game_mode.h"
#include "game/ports/game_mode.h"
#include "game/ports/vehicles.h"
#include "gfx/scene/camera.h"
#include "gfx/scene/scene_node.h"
#include "vehicle/controller/vehicle_controller.h"
#include "vehicle/vehicle.h"
#include "vehicle/vehicle_vectors.h"

namespace game {

namespace pp = platform::physics;

namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr math::Matrix44 kIdentity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

// Read every frame without comparing names.
vels::OptionRef gParticlesQuality{"RHW", "ParticlesQuality"};

// An option that cannot be read counts as not reduced, so the near car keeps its effects.
bool particlesReduced() {
  std::int32_t value = 0;
  return vels::readIntOption(gParticlesQuality.get(), &value) && value != 0;
}

LevelMesh* levelMeshOf(const VehicleMesh* mesh) { return mesh ? mesh->mesh.mesh : nullptr; }

// Vectors are rows here, so the world pose comes first and the chassis's inverse second. The
// inverse is a rigid one: the chassis pose must carry no scale.
math::Matrix44 chassisSpace(const math::Matrix44& world, const math::Matrix44& chassis) {
  math::Matrix44 inverse, out;
  math::Matrix44::inverseRigid(inverse, chassis);
  math::Matrix44::multiplyAffine(out, world, inverse);
  return out;
}

// The translation is the fourth row; its w and the rotation stay as they are.
void setTranslation(math::Matrix44& m, const math::Vector4& t) {
  m.m[3][0] = t.x;
  m.m[3][1] = t.y;
  m.m[3][2] = t.z;
}

math::Vector4 translationOf(const math::Matrix44& m) { return row(m, 3); }

// The middle of what the node draws, in its own frame: where the wheel's
// centre sits while its node stands at the identity.
math::Vector4 drawnCentre(const LevelMesh& mesh, const gfx::SceneNode* node) {
  // The plain average of the box centres, not weighted by size: centres at x 0.7 and 0.9 give 0.8.
  // A node that draws nothing with bounds gives zero.
  math::Vector4 sum = {0, 0, 0, 0};
  int n = 0;
  for (const LevelMeshLayer& layer : mesh.layers)
    for (std::uint32_t i = 0; layer.nodes && i < layer.count; ++i) {
      const gfx::RenderItemData* item = layer.nodes[i].item;
      if (!item || item->node != node || !item->bounds) continue;
      const math::AABB& box = *item->bounds;
      sum = add3(sum, {(box.min.x + box.max.x) * 0.5f, (box.min.y + box.max.y) * 0.5f,
                       (box.min.z + box.max.z) * 0.5f, 0});
      ++n;
    }
  return n ? scaled(sum, 1.0f / static_cast<float>(n)) : sum;
}

}  // namespace

// Fills the offsets that wheelRestOffset returns to poseMesh and reposeWheels. A wheel without a
// node still gets an entry, so that an index here is the wheel's number in the mesh.
void Vehicle::prepareWheelNodes() {
  for (int lod = 0; lod < 2; ++lod) {
    std::vector<math::Vector4>& rest = wheelRest_[lod];
    // Cleared even when the level has no mesh, so that a repeated call neither appends nor leaves
    // old offsets behind.
    rest.clear();
    const VehicleMesh* mesh = meshes_ ? meshes_->lod[lod] : nullptr;
    const LevelMesh* level = levelMeshOf(mesh);
    if (!level || !mesh->wheels) continue;
    for (std::uint32_t i = 0; i < mesh->wheelCount; ++i)
      rest.push_back(mesh->wheels[i].node ? drawnCentre(*level, mesh->wheels[i].node) : math::Vector4{0, 0, 0, 0});
  }
}

void Vehicle::resetLod() {
  selectLod(0, data_->scale, &data_->antenna);
  effectsEnabled_ = true;
  if (meshes_ && meshes_->current) poseMesh(*meshes_->current, data_->scale, 1.0f);
}

// Picks the level and then poses it. Without a camera the level and the effects stay as they were
// and only the pose follows the physics.
void Vehicle::updateLod(const gfx::Camera* camera) {
  if (!meshes_) return;
  float s = data_->scale;
  // One car is seen by more than one view here, so no single distance can decide: the near level
  // is shown, and both levels are posed without enlargement.
  if (ports::currentGameMode() == GameMode::kSplitScreen) {
    for (VehicleMesh* mesh : meshes_->lod)
      if (mesh) poseMesh(*mesh, s, 1.0f);
    selectLod(0, s, &data_->antenna);
    effectsEnabled_ = true;
    return;
  }
  if (!camera) {
    if (meshes_->current) poseMesh(*meshes_->current, s, 1.0f);
    return;
  }
  math::Vector4 d = sub(physics::toVector4(chassis()->position()), camera->position);
  // Both sides are squares, which saves the root: a limit of 900 keeps the near mesh up to and
  // including a distance of 30.
  int lod = dot3(d, d) <= data_->lodDistanceSquare ? 0 : 1;
  selectLod(lod, s, &data_->antenna);
  // Set after selectLod, which has just written the same flag from the level alone.
  effectsEnabled_ = lod == 0 && !particlesReduced();
  if (meshes_->current) poseMesh(*meshes_->current, s, distanceFactor(*camera));
}

// Enlarges only cars with a computer driver whose controller is not locked. With near 20, far 100
// and most 2, a depth of 60 gives 1 + 40 * 1 / 80 = 1.5.
float Vehicle::distanceFactor(const gfx::Camera& camera) const {
  if (controllerKind() != ports::kAiController || controllerLocked_) return 1.0f;
  math::Vector4 at = physics::toVector4(chassis()->position()), view;
  // With w at 1 the view's translation counts.
  at.w = 1;
  math::Matrix44::transformVector4(view, at, camera.view);
  // View space looks down its negative z.
  float z = -view.z;
  float near = data_->changeScaleDist, far = data_->maxScaleDist, most = data_->maxScale;
  // The two tests also protect the division: a depth that passes both lies strictly between near
  // and far, so their difference is above zero.
  if (z <= near) return 1.0f;
  if (z >= far) return most;
  return 1.0f + (z - near) * (most - 1.0f) / (far - near);
}

// s is the car's scale and f the enlargement for distance. Wheels, axles and antenna are posed in
// the chassis's frame at scale 1, because the root alone carries s * f. The wheels come before the
// axles, which read the wheels' new local matrices.
void Vehicle::poseMesh(VehicleMesh& mesh, float s, float f) {
  LevelMesh* level = levelMeshOf(&mesh);
  if (!level || !level->root) return;
  const pp::VehicleInstance& car = kit();
  const math::Matrix44 chassisPose = physics::toMatrix44(chassis()->transform());
  const int lod = &mesh == meshes_->lod[0] ? 0 : 1;
  const float inverseScale = s != 0 ? 1.0f / s : 1.0f;

  int wheels = std::min(static_cast<int>(mesh.wheelCount), car.wheelCount());
  for (int i = 0; mesh.wheels && i < wheels; ++i) {
    gfx::SceneNode* node = mesh.wheels[i].node;
    if (!node) continue;
    math::Matrix44 local = chassisSpace(physics::toMatrix44(car.wheelTransform(i)), chassisPose);
    // The physics offset is already scaled, so at scale 1.5 a wheel 1.5 away is placed at 1 and
    // the root's scale restores the rest. The rest offset is taken off because the wheel is not
    // drawn around its node's origin.
    setTranslation(local, sub(scaled(translationOf(local), inverseScale), wheelRestOffset(lod, i)));
    node->setLocalMatrix(local);
  }

  int perAxle = mesh.wheelsPerAxle;
  if (!(mesh.flags & VehicleMesh::kNoAxles) && !mesh.axlePosingOff && perAxle >= 2 && mesh.wheels) {
    for (std::uint32_t k = 0; mesh.axles && k < mesh.axleCount; ++k) {
      // With 2 wheels an axle, axle 1 spans wheels 2 and 3. The axle is set midway between its
      // first and last wheel and turned along the line joining them.
      std::uint32_t first = k * static_cast<std::uint32_t>(perAxle), last = first + static_cast<std::uint32_t>(perAxle) - 1;
      gfx::SceneNode* axle = mesh.axles[k].node;
      if (!axle || last >= mesh.wheelCount || !mesh.wheels[first].node || !mesh.wheels[last].node) continue;
      math::Vector4 a = translationOf(mesh.wheels[first].node->local), b = translationOf(mesh.wheels[last].node->local);
      math::Matrix44 placed = kIdentity;
      math::Vector4 along = unit3(sub(b, a));
      // Two wheels at the same spot give no direction, and the axle then stays unturned.
      if (length3(along) > 0) math::Matrix44::setBasisFromDirection(kIdentity, {0, 1, 0, 0}, along, placed);
      setTranslation(placed, scaled(add3(a, b), 0.5f));
      axle->setLocalMatrix(placed);
    }
  }

  if (!(mesh.flags & VehicleMesh::kNoAntenna) && antenna_.linkCount() > 0) {
    math::Matrix44 parent = chassisPose;
    int k = 0;
    // The nodes form a chain of first children, one for each link. Each is placed relative to the
    // body before it, the first one relative to the chassis.
    for (gfx::SceneNode* node = mesh.antennaRoot.node; node && k < antenna_.linkCount(); node = node->firstChild, ++k) {
      math::Matrix44 body = physics::toMatrix44(antenna_.link(k).body->transform());
      math::Matrix44 local = chassisSpace(body, parent);
      setTranslation(local, scaled(translationOf(local), inverseScale));
      node->setLocalMatrix(local);
      parent = body;
    }
  }

  math::Matrix44 root = chassisPose;
  if (f > 1.0f) {
    // The enlarged wheels would sink into the ground: the body rises by how far, on average.
    math::Vector4 centre = translationOf(chassisPose);
    float lift = 0;
    int lifted = 0;
    for (int i = 0; i < car.wheelCount(); ++i) {
      const pp::VehicleWheelState& w = car.wheel(i);
      // A wheel in the air has no contact to sink below and does not count in the average.
      if (!w.contactBody) continue;
      math::Vector4 at = physics::toVector4(car.wheelTransform(i).translation);
      math::Vector4 enlarged = add3(centre, scaled(sub(at, centre), f));
      math::Vector4 normal = physics::toVector4(w.contactNormal);
      math::Vector4 bottom = sub(enlarged, scaled(normal, car.data.wheels[static_cast<std::size_t>(i)].radius * f));
      // The depth along the contact normal. Say the wheel's centre is 0.5 below the chassis's, its
      // radius 0.4 and f 1.5: the centre moves to 0.75 and the bottom to 1.35 below, while the
      // ground is at 0.9, so the depth is 0.45.
      float below = dot3(sub(physics::toVector4(w.contactPoint), bottom), normal);
      if (below > 0) {
        lift += below;
        ++lifted;
      }
    }
    // Averaged over the sinking wheels alone, and applied along the world's vertical.
    if (lifted) setTranslation(root, add3(centre, {0, lift / static_cast<float>(lifted), 0, 0}));
  }
  // Only the three basis rows are scaled; scaling the fourth would move the car away from its
  // place.
  for (int r = 0; r < 3; ++r) setRow(root, r, scaled(row(root, r), s * f));
  level->root->setLocalMatrix(root);
  level->root->updateWorldMatrix();
  refreshRootAttachments(mesh);
}

void Vehicle::advanceWheelSpin(float dt) {
  const pp::VehicleInstance& car = kit();
  float most = data_->vehicleManualWheelMaxAngle;
  for (int k = 0; k < std::min(car.wheelCount(), kSpinWheels); ++k) {
    // The limit holds for one step: a speed factor of 0.5, a spin of 40 and a dt of 0.02 give 0.4,
    // which a limit of 0.3 cuts to 0.3. The limit must not be negative, as clamp needs its bounds
    // in order.
    float step = std::clamp(data_->vehicleManualWheelAngleSpeed * car.wheel(k).spinVelocity * dt, -most, most);
    float& angle = wheelSpin_[k];
    angle += step;
    while (angle > kTwoPi) angle -= kTwoPi;
    // Backwards too: unbounded, a long reverse loses the float's precision and the wheels judder.
    while (angle < -kTwoPi) angle += kTwoPi;
  }
}

// Poses the shown mesh's wheels again with the angle that advanceWheelSpin gathered. It writes the
// same nodes as poseMesh, so whichever runs later decides what is seen.
void Vehicle::reposeWheels() {
  VehicleMesh* mesh = currentLodMesh();
  LevelMesh* level = levelMeshOf(mesh);
  if (!level || !level->root || !mesh->wheels) return;
  const pp::VehicleInstance& car = kit();
  const math::Matrix44 chassisPose = physics::toMatrix44(chassis()->transform());
  const int lod = mesh == meshes_->lod[0] ? 0 : 1;
  const float inverseScale = data_->scale != 0 ? 1.0f / data_->scale : 1.0f;
  int wheels = std::min({static_cast<int>(mesh->wheelCount), car.wheelCount(), kSpinWheels});
  for (int k = 0; k < wheels; ++k) {
    gfx::SceneNode* node = mesh->wheels[k].node;
    if (!node) continue;
    math::Matrix44 worldPose = physics::toMatrix44(car.wheelTransform(k));
    math::Matrix44 local = chassisSpace(worldPose, chassisPose);
    // The steering angle is read from the wheel's first axis. The third axis is then turned by it,
    // and the roll is read from the result.
    float steer = std::atan2(worldPose.m[0][2], worldPose.m[0][0]);
    math::Matrix44 turn;
    math::Matrix44::setRotationY(turn, steer);
    math::Vector4 w;
    math::Matrix44::transformVector4(w, {worldPose.m[2][0], worldPose.m[2][1], worldPose.m[2][2], 0}, turn);
    float roll = std::atan2(w.y, w.z);
    math::Matrix44 rollTurn, spinTurn, both, posed;
    math::Matrix44::setRotationX(rollTurn, roll);
    math::Matrix44::setRotationX(spinTurn, wheelSpin_[k]);
    math::Matrix44::multiply(both, rollTurn, spinTurn);
    // The roll and spin turns stand before the local pose, so they act about the wheel's own x
    // axis.
    math::Matrix44::multiply(posed, both, local);
    setTranslation(posed, sub(scaled(translationOf(local), inverseScale), wheelRestOffset(lod, k)));
    node->setLocalMatrix(posed);
    level->root->updateWorldMatrix();
  }
}

// Zero for a wheel that has no entry, as before prepareWheelNodes has run; the wheel is then
// placed by its node's origin.
math::Vector4 Vehicle::wheelRestOffset(int lod, int wheel) const {
  const std::vector<math::Vector4>& rest = wheelRest_[lod == 0 ? 0 : 1];
  return wheel >= 0 && static_cast<std::size_t>(wheel) < rest.size() ? rest[static_cast<std::size_t>(wheel)]
                                                                      : math::Vector4{0, 0, 0, 0};
}

}  // namespace game
