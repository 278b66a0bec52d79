// What a car throws into the world as it drives: dust and skids by the
// ground under each wheel and the light it stands in, grass it tramples,
// the virus aura, the air trail, jump and landing effects and sounds,
// collision dust, sparks and splinters, and the dirt sand leaves on it.
#include "vehicle/vehicle_effects.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "game/effects/sparks_manager.h"
#include "game/physics/body_properties.h"
#include "game/physics/conversions.h"
#include "game/physics/physics_world.h"
#include "game/rubbish_grass/grass_importer.h"
#include "gfx/vfx/effects_holder_manager.h"
#include "vehicle/vehicle.h"
#include "vehicle/vehicle_vectors.h"

namespace game {

namespace pp = platform::physics;

namespace {

constexpr char kSurfaceType[] = "velValueEditor_objectHasValue_SurfaceType";
constexpr char kObjectGameType[] = "velValueEditor_objectHasValue_ObjectGameType";

// A wheel stands in grass from this density on, whatever its ground says.
constexpr float kGrassDensity = 0.5f;
constexpr float kSkidScale = 1.0f / 260.0f;
constexpr float kMinSkid = 0.1f;
constexpr float kMinDustSpeed = 0.1f;
constexpr float kMinDust = 0.1f;
constexpr float kImpulseScale = 0.025f;
// Dirt gained or lost per frame: 100 frames take a car from none to full.
constexpr float kDirtStep = 0.01f;
constexpr float kRingMinAlignment = 0.9f;
constexpr float kRingRay = 10.0f;
constexpr float kCentreTrampleRadius = 1.5f;
constexpr float kCentreTrampleWeight = 2.0f;
constexpr float kWheelTrampleRadius = 1.0f;

// Joins the literals into four names, one per wheel. Their order must be that of the wheel
// indices, since names[i] is read for wheel i.
#define VEL_WHEELS(prefix, name) \
  { prefix name "_LF", prefix name "_RF", prefix name "_LB", prefix name "_RB" }

// The dust rows, the local player's names and every other car's.
const EffectRow kCarDust[VehicleEffects::kDustRows] = {
    {VEL_WHEELS("Car_Dust_", "Asphalt"), surface::kHardMask, 2},
    {VEL_WHEELS("Car_Dust_", "Asphalt_Shadow"), surface::kHardMask, 1},
    {VEL_WHEELS("Car_Dust_", "Grass"), surface::kGrassMask, 3},
    {VEL_WHEELS("Car_Dust_", "Sand"), surface::kSandMask, 2},
    {VEL_WHEELS("Car_Dust_", "Sand_Shadow"), surface::kSandMask, 1},
    {VEL_WHEELS("Car_Dust_", "WetSand"), surface::kWetSandMask, 2},
    {VEL_WHEELS("Car_Dust_", "WetSand_Shadow"), surface::kWetSandMask, 1},
    {VEL_WHEELS("Car_Dust_", "Water"), surface::kWaterMask, 3},
};
// The surfaces and light flags go row for row with the player's table. A running effect is kept in
// a slot by its row and wheel, so kDustRows sizes both the tables and the slots.
const EffectRow kAiDust[VehicleEffects::kDustRows] = {
    {VEL_WHEELS("AI_Dust_", "Asphalt"), surface::kHardMask, 2},
    {VEL_WHEELS("AI_Dust_", "Asphalt_Shadow"), surface::kHardMask, 1},
    {VEL_WHEELS("AI_Dust_", "Grass"), surface::kGrassMask, 3},
    {VEL_WHEELS("AI_Dust_", "Sand"), surface::kSandMask, 2},
    {VEL_WHEELS("AI_Dust_", "Sand_Shadow"), surface::kSandMask, 1},
    {VEL_WHEELS("AI_Dust_", "WetSand"), surface::kWetSandMask, 2},
    {VEL_WHEELS("AI_Dust_", "WetSand_Shadow"), surface::kWetSandMask, 1},
    {VEL_WHEELS("AI_Dust_", "Water"), surface::kWaterMask, 3},
};
// The other cars' sand and wet-sand skids in the shadow, and their wet-sand
// skids in the light, play the player's effects: they have none of their own.
const EffectRow kCarSkid[VehicleEffects::kSkidRows] = {
    {VEL_WHEELS("Car_Skid_", "Asphalt"), surface::kSkidHardMask, 2},
    {VEL_WHEELS("Car_Skid_", "Asphalt_Shadow"), surface::kSkidHardMask, 1},
    {VEL_WHEELS("Car_Skid_", "Sand"), surface::kSandMask, 2},
    {VEL_WHEELS("Car_Skid_", "Sand_Shadow"), surface::kSandMask, 1},
    {VEL_WHEELS("Car_Skid_", "WetSand"), surface::kWetSandMask, 2},
    {VEL_WHEELS("Car_Skid_", "WetSand_Shadow"), surface::kWetSandMask, 1},
};
const EffectRow kAiSkid[VehicleEffects::kSkidRows] = {
    {VEL_WHEELS("AI_Skid_", "Asphalt"), surface::kSkidHardMask, 2},
    {VEL_WHEELS("AI_Skid_", "Asphalt_Shadow"), surface::kSkidHardMask, 1},
    {VEL_WHEELS("AI_Skid_", "Sand"), surface::kSandMask, 2},
    {VEL_WHEELS("Car_Skid_", "Sand_Shadow"), surface::kSandMask, 1},
    {VEL_WHEELS("Car_Skid_", "WetSand"), surface::kWetSandMask, 2},
    {VEL_WHEELS("Car_Skid_", "WetSand_Shadow"), surface::kWetSandMask, 1},
};
// Used for every car, the local player's or not, on jumps and landings. Grass has no row, so a
// wheel on it starts nothing.
const EffectRow kJump[] = {
    {VEL_WHEELS("Car_Jump_", "Asphalt"), surface::kHardMask, 2},
    {VEL_WHEELS("Car_Jump_", "Asphalt_Shadow"), surface::kHardMask, 1},
    {VEL_WHEELS("Car_Jump_", "Sand"), surface::kSandMask, 2},
    {VEL_WHEELS("Car_Jump_", "Sand_Shadow"), surface::kSandMask, 1},
    {VEL_WHEELS("Car_Jump_", "WetSand"), surface::kWetSandMask, 2},
    {VEL_WHEELS("Car_Jump_", "WetSand_Shadow"), surface::kWetSandMask, 1},
    {VEL_WHEELS("Car_Jump_", "Water"), surface::kWaterMask, 3},
};
// One effect for the whole car, not one per wheel: only names[0] is filled and the others are
// null, so no other index may be read.
const EffectRow kRing[] = {
    {{"Car_Ring_Asphalt"}, surface::kHardMask, 2},   {{"Car_Ring_Asphalt_Shadow"}, surface::kHardMask, 1},
    {{"Car_Ring_Sand"}, surface::kSandMask, 2},      {{"Car_Ring_Sand_Shadow"}, surface::kSandMask, 1},
    {{"Car_Ring_WetSand"}, surface::kWetSandMask, 2}, {{"Car_Ring_WetSand_Shadow"}, surface::kWetSandMask, 1},
};

#undef VEL_WHEELS

constexpr int kJumpRows = static_cast<int>(sizeof kJump / sizeof kJump[0]);
constexpr int kRingRows = static_cast<int>(sizeof kRing / sizeof kRing[0]);

vfx::EffectsHolderManager* effectsManager() { return vfx::EffectsHolderManager::get(); }

// False leaves the output as it was; collisionEffects relies on that to try a second property.
bool intProperty(const pp::RigidBody& body, const char* name, int* out) {
  std::uint64_t value;
  if (!physics::findBodyProperty(body, name, &value)) return false;
  *out = static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
  return true;
}

// No object, one that is not a rigid body, and a body without a surface type all come out as
// kNone.
int surfaceOf(const pp::CollisionObject* object) {
  const pp::RigidBody* body = object ? object->asRigidBody() : nullptr;
  int type = surface::kNone;
  if (body && intProperty(*body, kSurfaceType, &type)) return type;
  return surface::kNone;
}

bool isSandy(int type) { return type == surface::kSand || type == surface::kWetSand; }

}  // namespace

// The first row whose mask has the type's bit and whose flag suits the light: 1 is for shadow, 2
// for light, 3 for both. Type 4 asks for mask bit 16, for example. Types outside 0 to 31 have no
// bit in the mask and are turned away before the shift. Returns -1 when no row fits.
int findEffectRow(const EffectRow* rows, int count, int type, bool shadow) {
  if (type < 0 || type > 31) return -1;
  for (int i = 0; i < count; ++i) {
    const EffectRow& row = rows[i];
    bool lit = row.flag == 3 || (row.flag == 1 && shadow) || (row.flag == 2 && !shadow);
    if (lit && (row.mask & (1u << type))) return i;
  }
  return -1;
}

// Speed as a fraction for effect strengths, rising evenly from 2 to 132 km/h: 2 gives 0, 67 gives
// 0.5, and 132 or more gives 1.
float Vehicle::speedFactor() const {
  return std::clamp((kit().speedKmh() - 2.0f) * 0.0076923077f, 0.0f, 1.0f);
}

// Grass wins over the body under the wheel. The densities are those trampleGrass stored last, so
// it has to run before this within a frame; wheels past the stored four go by their contact body
// alone.
int Vehicle::wheelSurfaceType(int wheel) const {
  if (wheel < VehicleEffects::kWheels && effects_->grassWheel[wheel] >= kGrassDensity) return surface::kGrass;
  return surfaceOf(kit().wheel(wheel).contactBody);
}

// Keeps a looping wheel effect going. The first call creates it in the slot, and each later one
// renews its rate and its time. When the calls stop, the time runs out and the holder waits in the
// slot for the next use.
void Vehicle::holdWheelEffect(vfx::EffectsHolder** slot, const char* name, int wheel, float intensity) {
  vfx::EffectsHolderManager* manager = effectsManager();
  VehicleMesh* shown = meshes_ ? meshes_->current : nullptr;
  gfx::SceneNode* root = shown && shown->mesh.mesh ? shown->mesh.mesh->root : nullptr;
  if (!manager || !root) return;
  if (!*slot) {
    // The contact point is read only when the effect is created; later calls do not move it.
    math::Vector4 at = physics::toVector4(kit().wheel(wheel).contactPoint);
    *slot = manager->createEffectByName(root, &at, name, true);
    // Kept for the car: the manager parks it when it stops instead of freeing it.
    if (*slot) (*slot)->persistent = true;
  }
  if (*slot) (*slot)->playWithRate(intensity, kHeldEffectTime);
}

// Bends the grass under the car's centre and under each grounded wheel, and stores the densities
// found for wheelSurfaceType and updateCollisionDust.
void Vehicle::trampleGrass() {
  VehicleEffects& fx = *effects_;
  GrassImporter* grass = GrassImporter::exists() ? GrassImporter::get() : nullptr;
  // Cleared before anything can return, so a wheel in the air or a level without grass does not
  // keep last frame's density.
  fx.grassCentre = 0;
  for (float& d : fx.grassWheel) d = 0;
  if (!grass || !grass->grid()) {
    emitter_.setGameParameter("grass_trample", 0.0f);
    return;
  }
  math::Vector4 position = physics::toVector4(chassis()->position());
  math::Vector4 direction = {0, 0, 0, 0};
  // A standing car keeps the zero direction, as a zero velocity cannot be normalised.
  if (length3(linearVelocity_) > 0) math::normalize3(direction, linearVelocity_);
  fx.grassCentre = grass->trample(position, kCentreTrampleRadius, direction, kCentreTrampleWeight);
  float sum = fx.grassCentre;
  const pp::VehicleInstance& car = kit();
  for (int i = 0; i < std::min(car.wheelCount(), VehicleEffects::kWheels); ++i) {
    if (!car.isWheelOnGround(i)) continue;
    fx.grassWheel[i] = grass->trample(physics::toVector4(car.wheel(i).contactPoint), kWheelTrampleRadius);
    sum += fx.grassWheel[i];
  }
  // The densities are added up and capped: 0.4 at the centre and 0.5 at two wheels make 1.4, sent
  // as 1.
  emitter_.setGameParameter("grass_trample", std::clamp(sum, 0.0f, 1.0f));
}

// The car's slots point at holders the manager owns. A changed sweep count means those pointers
// may no longer be good, so every slot is emptied without destroying anything. This has to run
// before a slot is used in the frame.
void VehicleEffects::forgetSweptHolders() {
  vfx::EffectsHolderManager* manager = vfx::EffectsHolderManager::get();
  std::uint64_t sweeps = manager ? manager->sweeps() : 0;
  // Nothing swept since the last look, so the slots still hold. Without a manager the slots are
  // emptied on every call.
  if (manager && sweeps == heldSweeps) return;
  heldSweeps = sweeps;
  for (auto& row : dust)
    for (vfx::EffectsHolder*& h : row) h = nullptr;
  for (auto& row : skid)
    for (vfx::EffectsHolder*& h : row) h = nullptr;
  for (vfx::EffectsHolder*& h : virus) h = nullptr;
  damage = nullptr;
  airTrail = nullptr;
}

// The per-frame effects pass. Swept holders are forgotten before any slot is read, and the grass
// is trampled before the wheels and the collision dust ask about it.
void Vehicle::updateSurfaceEffects(float dt) {
  VehicleEffects& fx = *effects_;
  fx.forgetSweptHolders();
  vfx::EffectsHolderManager* manager = effectsManager();
  bool local = isLocalPlayer();
  bool shadow = fx.lightLevel < kShadowLight;
  VehicleMesh* shown = meshes_ ? meshes_->current : nullptr;
  gfx::SceneNode* root = shown && shown->mesh.mesh ? shown->mesh.mesh->root : nullptr;

  if (holdsBomb_ && bombLookTimer_ <= 0 && effectsEnabled_ && manager && root) {
    // Light and shadow have a slot each. When the car moves from one to the other, the old aura is
    // no longer renewed and runs out while the new one plays.
    vfx::EffectsHolder*& aura = fx.virus[shadow ? 1 : 0];
    if (!aura) {
      aura = manager->createEffectByName(root, nullptr, shadow ? "Car_Virus_Shadow" : "Car_Virus", false);
      if (aura) aura->persistent = true;
    }
    if (aura) aura->playWithRate(1.0f, kHeldEffectTime);
  }

  trampleGrass();

  const pp::VehicleInstance& car = kit();
  const EffectRow* dust = local ? kCarDust : kAiDust;
  const EffectRow* skid = local ? kCarSkid : kAiSkid;
  float speed = speedFactor();
  bool dirty = false;
  int wheels = std::min(car.wheelCount(), VehicleEffects::kWheels);
  // Goes over all four slots even for a kit with fewer wheels, so the unused ones are written as
  // kNone.
  for (int i = 0; i < VehicleEffects::kWheels; ++i) {
    int type = i < wheels ? wheelSurfaceType(i) : surface::kNone;
    fx.wheelType[i] = type;
    if (isSandy(type)) dirty = true;
    // Water washes the dirt off at once, ahead of this frame's step at the end.
    if (type == surface::kWater) fx.dirt = 0;
    // The type and the dirt are settled above, so both stay current with the effects switched off.
    if (!effectsEnabled_ || type < 0) continue;
    // A mark strength of 130 gives 0.5; below 26, which is 0.1, there is no skid effect. Skid and
    // dust are decided separately, so one wheel can show both.
    float skidding = car.tyreMarks.strengthOf(car.wheel(i).skidEnergyDensity) * kSkidScale;
    if (skidding >= kMinSkid)
      if (int row = findEffectRow(skid, VehicleEffects::kSkidRows, type, shadow); row >= 0)
        holdWheelEffect(&fx.skid[row][i], skid[row].names[i], i, std::min(skidding, 1.0f));
    // A factor of 0.1 is reached at 15 km/h; slower cars raise no dust.
    if (speed >= kMinDustSpeed)
      if (int row = findEffectRow(dust, VehicleEffects::kDustRows, type, shadow); row >= 0)
        holdWheelEffect(&fx.dust[row][i], dust[row].names[i], i, speed);
  }

  updateCollisionDust();
  updateDamage(dt);

  // The trail is for the other cars only. It is held in its slot and renewed like the wheel
  // effects for as long as the car is in the air.
  if (!local && air_.air.active && effectsEnabled_ && manager && root) {
    if (!fx.airTrail) {
      fx.airTrail = manager->createEffectByName(root, nullptr, "AI_Air_tail", true);
      if (fx.airTrail) fx.airTrail->persistent = true;
    }
    if (fx.airTrail) fx.airTrail->playWithRate(speed, kHeldEffectTime);
  }

  // One step per frame however many wheels are in sand, and one step back when none is. A ghost's
  // dirt stays as it is.
  if (!ghost_) fx.dirt = std::clamp(fx.dirt + (dirty ? kDirtStep : -kDirtStep), 0.0f, 1.0f);
}

// Called for each contact point. Sparks and the named effect start at once, while dust is only
// added up here, so that all of a frame's points make a single cloud in updateCollisionDust.
void Vehicle::collisionEffects(const pp::RigidBody* partner, const math::Vector4& point,
                               const math::Vector4& normal, float impulse) {
  if (!effectsEnabled_ || !partner) return;
  int type = -1;
  // The game type goes first and the surface type is read only if it is missing. Both feed the
  // same switch, so they share its numbers; a type not listed there has no effects at all.
  if (!intProperty(*partner, kObjectGameType, &type) && !intProperty(*partner, kSurfaceType, &type)) type = -1;
  const char* named = nullptr;
  bool sparks = false, dust = false;
  switch (type) {
    case 2: sparks = dust = true; break;
    case 3: case 4: case 6: case 7: dust = true; break;
    case 5: case 22: case 23: sparks = true; break;
    case 8: named = "Collision_Wood"; dust = true; break;
    case 9: named = "Collision_Stone"; sparks = dust = true; break;
    case 14: named = "Collision_Stone"; sparks = true; break;
    case 15: named = "Collision_Wood"; break;
    default: return;
  }
  float magnitude = std::fabs(impulse);
  if (named) {
    float strength = std::clamp(magnitude * kImpulseScale, 0.0f, 1.0f);
    // A light touch at speed still shows. An impulse of 4 gives 0.1; with a minimum of 0.3 that is
    // too weak, but at 67 km/h the speed factor of 0.5 takes its place and the effect plays.
    if (data_->minCollisionIntensity > strength) strength = speedFactor();
    if (strength >= data_->minCollisionIntensity)
      if (vfx::EffectsHolderManager* manager = effectsManager())
        if (vfx::EffectsHolder* holder = manager->createEffectByName(nullptr, &point, named, false))
          holder->playWithRate(strength, vfx::EffectsHolder::kStopped);
  }
  if (sparks && SparksManager::exists())
    SparksManager::get()->spawnOnCollision(point, normal, linearVelocity_);
  if (dust) {
    VehicleEffects& fx = *effects_;
    fx.dustPointSum = {fx.dustPointSum.x + point.x, fx.dustPointSum.y + point.y, fx.dustPointSum.z + point.z, 0};
    ++fx.dustPoints;
    fx.dustImpulseSum += magnitude;
    // The last point's type stands for the whole cloud.
    fx.dustType = type;
  }
}

// Turns the points gathered by collisionEffects into one cloud at their average position, then
// empties the sums.
void Vehicle::updateCollisionDust() {
  VehicleEffects& fx = *effects_;
  if (fx.dustPoints <= 0) return;
  // The stronger of the hit and the speed: impulses adding up to 20 give 0.5, which beats a speed
  // factor of 0.3.
  float strength = std::max(std::clamp(fx.dustImpulseSum * kImpulseScale, 0.0f, 1.0f), speedFactor());
  vfx::EffectsHolderManager* manager = effectsManager();
  if (strength >= kMinDust && manager) {
    float n = static_cast<float>(fx.dustPoints);
    math::Vector4 at = {fx.dustPointSum.x / n, fx.dustPointSum.y / n, fx.dustPointSum.z / n, 0};
    // A car standing in dense enough grass raises grass dust, whatever it hit.
    int type = fx.grassCentre >= kGrassDensity ? surface::kGrass : fx.dustType;
    const EffectRow* dust = isLocalPlayer() ? kCarDust : kAiDust;
    // The row's name of the wheel nearest the contacts.
    int nearest = 0;
    // Below zero means no wheel measured yet. Squared distances are enough to compare, and with no
    // wheels at all the first name is used.
    float best = -1;
    for (int i = 0; i < std::min(kit().wheelCount(), VehicleEffects::kWheels); ++i) {
      math::Vector4 d = sub(physics::toVector4(kit().wheelHardPointWorld(i)), at);
      float d2 = dot3(d, d);
      if (best < 0 || d2 < best) best = d2, nearest = i;
    }
    if (int row = findEffectRow(dust, VehicleEffects::kDustRows, type, fx.lightLevel < kShadowLight); row >= 0)
      if (vfx::EffectsHolder* holder = manager->createEffectByName(nullptr, &at, dust[row].names[nearest], true))
        holder->playWithRate(strength, data_->bodyDustEffectTime);
  }
  // Emptied even when nothing was played, so weak contacts do not pile up from frame to frame.
  fx.dustPointSum = {0, 0, 0, 0};
  fx.dustPoints = 0;
  fx.dustImpulseSum = 0;
  fx.dustType = -1;
}

namespace {

// The first jump row of each typed wheel starts its effect where the wheel touches.
void wheelJumpEffects(Vehicle& car, bool shadow, const int (&types)[VehicleEffects::kWheels]) {
  vfx::EffectsHolderManager* manager = effectsManager();
  VehicleMesh* shown = car.meshes() ? car.meshes()->current : nullptr;
  gfx::SceneNode* root = shown && shown->mesh.mesh ? shown->mesh.mesh->root : nullptr;
  // Tested once for the whole car, since each wheel's effect hangs on the same root.
  if (!car.effectsEnabled() || !manager || !root) return;
  for (int i = 0; i < std::min(car.kit().wheelCount(), VehicleEffects::kWheels); ++i) {
    int row = findEffectRow(kJump, kJumpRows, types[i], shadow);
    if (row < 0) continue;
    math::Vector4 at = physics::toVector4(car.kit().wheel(i).contactPoint);
    // Plays once and is not kept in a slot, unlike the held wheel effects.
    manager->createEffectByName(root, &at, kJump[row].names[i], false);
  }
}

}  // namespace

void Vehicle::jumpEffects() {
  int types[VehicleEffects::kWheels];
  // Wheels the kit does not have are marked kNone, so that no contact is read for them.
  for (int i = 0; i < VehicleEffects::kWheels; ++i)
    types[i] = i < kit().wheelCount() ? wheelSurfaceType(i) : surface::kNone;
  wheelJumpEffects(*this, effects_->lightLevel < kShadowLight, types);
  if (isLocalPlayer()) emitter_.postEvent("play_vehicle_jump");
}

// Starts the wheel effects, sets how much of the landing fell on each kind of ground, and gives
// the local player a ring on the ground after a long enough flight.
void Vehicle::landingEffects(float airTime) {
  VehicleEffects& fx = *effects_;
  bool shadow = fx.lightLevel < kShadowLight;
  int types[VehicleEffects::kWheels];
  // Counts every wheel with a known ground, including kinds that have no share below, so the
  // shares can add up to less than 1.
  int typed = 0;
  float asphalt = 0, sand = 0, metal = 0, grass = 0, wood = 0;
  for (int i = 0; i < VehicleEffects::kWheels; ++i) {
    types[i] = i < kit().wheelCount() ? wheelSurfaceType(i) : surface::kNone;
    switch (types[i]) {
      case surface::kAsphalt: case surface::kStone: asphalt += 1; break;
      case surface::kSand: case surface::kWetSand: case surface::kWater: sand += 1; break;
      case surface::kMetal: metal += 1; break;
      case surface::kGrass: grass += 1; break;
      // The wood share takes wood: counted as asphalt it would always be 0.
      case surface::kWood: wood += 1; break;
      default: break;
    }
    if (types[i] >= 0) ++typed;
  }
  wheelJumpEffects(*this, shadow, types);
  // With no typed wheel there is nothing to divide by and no landing sound. Two wheels on asphalt
  // and one on sand, the fourth without a type, give 0.67 and 0.33.
  if (typed > 0) {
    float n = static_cast<float>(typed);
    emitter_.setGameParameter("timeInTheAir", airTime);
    emitter_.setGameParameter("landing_asphalt", asphalt / n);
    emitter_.setGameParameter("landing_sand", sand / n);
    emitter_.setGameParameter("landing_metal", metal / n);
    emitter_.setGameParameter("landing_grass", grass / n);
    emitter_.setGameParameter("landing_wood", wood / n);
    // Posted after the parameters, so that the sound starts with this landing's values and not the
    // last one's.
    emitter_.postEvent("play_vehicle_landing");
  }
  if (!isLocalPlayer() || airTime < data_->smokingRingInAirTime || !effectsEnabled_) return;
  PhysicsWorld* physics = PhysicsWorld::get();
  vfx::EffectsHolderManager* manager = effectsManager();
  if (!physics || !manager) return;
  // The ring belongs on the ground below the car, so the spot is found with a ray 10 m straight
  // down from the chassis.
  math::Vector4 from = physics::toVector4(chassis()->position()), to = from;
  to.y -= kRingRay;
  PhysicsRayHit hit;
  if (!physics->castRay(from, to, hit, chassis()->filterWord())) return;
  int row = findEffectRow(kRing, kRingRows, surfaceOf(hit.collidable), shadow);
  // The car has to sit nearly flat on the ground it hit: 0.9 allows about 26 degrees between its
  // up axis and the surface normal.
  if (row >= 0 && dot3(upAxis(), hit.normal) > kRingMinAlignment)
    manager->createEffectByName(nullptr, &hit.point, kRing[row].names[0], false);
}

}  // namespace game
