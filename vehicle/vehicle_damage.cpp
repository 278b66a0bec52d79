// A damaged car burns by how much life it has left; a wrecked one counts
// down, is thrown up in flames and ends its explosion.
#include "app/orn/game_event_manager.h"
#include "gfx/vfx/effects_holder_manager.h"
#include "vehicle/camera/vehicle_camera.h"
#include "vehicle/vehicle.h"
#include "vehicle/vehicle_effects.h"

namespace game {

namespace {

// What burns and sounds at one damage level. The table is indexed by getDamageLevel, and null
// means nothing to start or stop, as for the undamaged row 0.
struct DamageRow {
  const char* effect;
  const char* start;
  const char* stop;
};
constexpr DamageRow kDamage[4] = {
    {nullptr, nullptr, nullptr},
    {"Car_Damage_1", "play_car_fire_small", "stop_car_fire_small"},
    {"Car_Damage_2", "play_car_fire_big", "stop_car_fire_big"},
    {"Car_Damage_3", "play_car_fire_big", "stop_car_fire_big"},
};
constexpr int kWrecked = 3;
constexpr float kExplosionTime = 3.7f;
constexpr float kBlastTime = 2.7f;
constexpr float kCameraStopTime = 1.85f;
constexpr float kBlastImpulse = 10000.0f;
constexpr int kBlastVibration = 7;
// Turns the countdown into spin: 30 per axis at the blast's 2.7 s, falling evenly to 0 as the
// countdown ends.
constexpr float kSpinScale = 0.37037036f * 30.0f;

// Clears the caller's own pointer as well, so a second call finds nothing to destroy.
void removeEffect(vfx::EffectsHolder*& holder) {
  if (holder) vfx::destroyEffectsHolder(holder);
  holder = nullptr;
}

orn::GameEventManager* events() { return orn::GameEventManager::get(); }

}  // namespace

// With a maximum life of 100, a life of 30 is level 0, 20 is level 1, 5 is level 2, and 0 or less
// is wrecked. A life of exactly a quarter already burns.
int Vehicle::getDamageLevel() const {
  if (life_ > 0.25f * maxLife_) return 0;
  if (life_ > 0.1f * maxLife_) return 1;
  if (life_ > 0) return 2;
  return kWrecked;
}

void Vehicle::resetDamageState() {
  VehicleEffects& fx = *effects_;
  // Must come first: holders the manager has swept are forgotten here, so that removeEffect does
  // not destroy them again.
  fx.forgetSweptHolders();
  // A fire still burning would go on sounding over the repaired car.
  if (const char* stop = kDamage[fx.damageLevel].stop) emitter_.postEvent(stop);
  removeEffect(fx.damage);
  fx.damageLevel = 0;
  // A value below zero means no explosion is pending.
  fx.explosionCountdown = -1.0f;
}

// Compares the level with the last frame's, swaps fire and sound when it changes, and then runs
// the wreck's countdown. Cars neither local nor computer-driven burn and sound too, but get no
// lock, blast impulse or explosion event here.
void Vehicle::updateDamage(float dt) {
  VehicleEffects& fx = *effects_;
  fx.forgetSweptHolders();
  int level = getDamageLevel();
  bool drivenHere = isLocalPlayer() || aiControlled();
  if (level != fx.damageLevel) {
    // The old sound stops before the new one starts. Levels 2 and 3 share their sounds, so the
    // other way round the stop would silence the fire just started.
    if (const char* stop = kDamage[fx.damageLevel].stop) emitter_.postEvent(stop);
    if (const char* start = kDamage[level].start) emitter_.postEvent(start);
    removeEffect(fx.damage);
    VehicleMesh* shown = meshes_ ? meshes_->current : nullptr;
    gfx::SceneNode* root = shown && shown->mesh.mesh ? shown->mesh.mesh->root : nullptr;
    if (effectsEnabled_ && kDamage[level].effect && root)
      if (vfx::EffectsHolderManager* manager = vfx::EffectsHolderManager::get()) {
        fx.damage = manager->createEffectByName(root, nullptr, kDamage[level].effect, false);
        if (fx.damage) fx.damage->persistent = true;
      }
    if (level == kWrecked) {
      fx.explosionCountdown = kExplosionTime;
      if (drivenHere) {
        lockController();
        if (camera_) camera_->detach(false, true, kCameraStopTime);
        if (orn::GameEventManager* hub = events()) hub->onCarExplosion(this);
      }
    }
    fx.damageLevel = level;
  } else if (!effectsEnabled_) {
    removeEffect(fx.damage);
  }

  // Once finished the countdown rests at 0, so a wreck that stays wrecked does not explode again.
  if (level != kWrecked || !(fx.explosionCountdown > 0)) return;
  float before = fx.explosionCountdown;
  fx.explosionCountdown -= dt;
  // True on the one frame that crosses 2.7 s, one second after the wreck: 2.71 before and 2.69
  // after.
  if (before > kBlastTime && fx.explosionCountdown <= kBlastTime) {
    startEffect("Critical_Damage");
    emitter_.postEvent("play_vehicle_explosion");
    if (drivenHere) {
      // The body is woken first, so that a car at rest is thrown up as well.
      chassis()->activate();
      chassis()->applyLinearImpulse({0, kBlastImpulse, 0, 0});
      if (isLocalPlayer()) playVibration(kBlastVibration);
    }
  }
  // Tumbles only while the car is in the air, a little less each frame.
  if (fx.explosionCountdown < kBlastTime && air_.air.active && fx.explosionCountdown > 0) {
    float spin = fx.explosionCountdown * kSpinScale;
    chassis()->applyAngularImpulse({spin, spin, spin, 0});
  }
  if (fx.explosionCountdown <= 0) {
    // Set to exactly 0 so that the test above holds from the next frame on and the finish is
    // reported once.
    fx.explosionCountdown = 0;
    if (orn::GameEventManager* hub = events()) hub->onCarExplosionFinished(this);
  }
}

}  // namespace game
