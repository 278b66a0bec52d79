// What the player hears of a car: the game parameters its emitter feeds
// the sound banks every frame, the one-shot moments (braking, scraping,
// tyre hits, flips, the engine starting), the engine's RPM, the exhaust and
// boost effects in step with it, and the mixer of ground and skid sounds.
#include "vehicle/vehicle_sounds.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>

#include "game/level/mesh_layout.h"
#include "gfx/vfx/effects_holder.h"
#include "gfx/vfx/effects_holder_manager.h"
#include "sound/emitter_handle.h"
#include "vehicle/vehicle.h"
#include "vehicle/vehicle_effects.h"

namespace game {

namespace pp = platform::physics;

// Rows run in the same order as kRowTypes, so a row added or moved here must change there too. A
// null skid entry means the surface makes no skid sound.
const SurfaceSounds kSurfaceSounds[kSurfaceSoundRows] = {
    {"play_vehicle_surf_asphalt", "surface_asphalt", "play_vehicle_skid_asphalt", "stop_vehicle_skid_asphalt",
     "skid_asphalt"},
    {"play_vehicle_surf_dust", "surface_dust", "play_vehicle_skid_dust", "stop_vehicle_skid_dust", "skid_dust"},
    {"play_vehicle_surf_grass", "surface_grass", "play_vehicle_skid_trava", "stop_vehicle_skid_trava", "skid_trava"},
    {"play_vehicle_surf_send", "surface_send", "play_vehicle_skid_pesok", "play_vehicle_skid_pesok", "skid_pesok"},
    {"play_vehicle_surf_wetsand", "surface_wetsend", nullptr, nullptr, nullptr},
    {"play_vehicle_surf_wood", "surface_wood", "play_vehicle_skid_derevo", "play_vehicle_skid_derevo",
     "skid_derevo"},
    {"play_vehicle_surf_plitka", "surface_plitka", "play_vehicle_skid_plitka", "play_vehicle_skid_plitka",
     "skid_plitka"},
    {"play_vehicle_surf_metal", "surface_metal", "play_vehicle_skid_asphalt", "stop_vehicle_skid_asphalt",
     "skid_asphalt"},
};

namespace {

// The surface type of each row, in row order.
constexpr std::int32_t kRowTypes[kSurfaceSoundRows] = {2, 3, 4, 6, 7, 8, 9, 5};

constexpr float kPedalSlack = 0.01f;
constexpr float kScrapeSpeed = 10.0f;  // km/h
constexpr float kFlipAngle = 90.0f;    // degrees
constexpr float kRevvingRpm = 15000.0f;
constexpr float kRevvingTime = 1.0f;
constexpr float kRevLimit = 12000.0f;
constexpr float kRpmRisePerFrame = 4.0f;
constexpr int kBoostWindow = 4;
constexpr int kAirWindow = 8;
constexpr float kExhaustFromRpm = 1000.0f;
// Scales the range from 1000 to 14000 RPM onto 0 to 1.
constexpr float kExhaustPerRpm = 1.0f / 13000.0f;
constexpr float kExhaustLeast = 0.1f;
constexpr float kSkidCeiling = 1000.0f;
constexpr float kSkidScale = 0.001f;

constexpr char kEngineEvent[] = "play_vehicle_engine_";
constexpr char kEngineStartEffect[] = "Car_Engine_exhaust_Initiation";

}  // namespace

// Needs at least one sample. The sum is corrected before start_ moves on, while the oldest slot is
// still known.
void RpmRing::dropOldest() {
  sum_ -= samples_[start_];
  start_ = (start_ + 1) % kSlots;
  --count_;
}

// Narrowing drops the oldest samples until the rest fit; widening keeps what is there and lets
// add() fill the new room.
void RpmRing::setWindow(int window) {
  window_ = std::clamp(window, 1, kSlots);
  while (count_ > window_) dropOldest();
}

// A full window drops its oldest and takes the sample at its newest end:
// written over the oldest's slot, a window below 32 would lose its order
// and the next window change would drop the wrong samples from the sum.
void RpmRing::add(float sample) {
  if (count_ == window_) {
    sum_ += sample - samples_[start_];
    start_ = (start_ + 1) % kSlots;
    // start_ has already moved, so this is the slot just after the previous newest sample: with a
    // window of 4 filling slots 0 to 3, the new one lands in slot 4.
    samples_[(start_ + count_ - 1) % kSlots] = sample;
    return;
  }
  samples_[(start_ + count_) % kSlots] = sample;
  sum_ += sample;
  ++count_;
}

// The old samples may stay in their slots, since a count of zero hides them. The window is kept.
void RpmRing::clear() {
  start_ = 0;
  count_ = 0;
  sum_ = 0;
}

// Turns a surface type into a table row, for example type 5 into row 7. An unknown type gets row
// 0, asphalt.
int surfaceSoundRow(std::int32_t surfaceType) {
  for (int row = 0; row < kSurfaceSoundRows; ++row)
    if (kRowTypes[row] == surfaceType) return row;
  return 0;
}

// Opens the mixer for one car and clears the totals. The order is begin(), addWheel() for each
// wheel, then flush(), which closes it again.
void SurfaceSoundMixer::begin(sound::EmitterHandle* emitter, SurfaceSoundState* state) {
  emitter_ = emitter;
  state_ = state;
  std::fill(std::begin(surface_), std::end(surface_), 0.0f);
  std::fill(std::begin(skid_), std::end(skid_), 0.0f);
}

// Wheels on the same surface add up in one row, so that surface gets one sound and not one per
// wheel. Without an open state the call does nothing.
void SurfaceSoundMixer::addWheel(std::int32_t surfaceType, float surfaceAmount, float skidEnergyDensity) {
  if (!state_) return;
  int row = surfaceSoundRow(surfaceType);
  surface_[row] += surfaceAmount;
  skid_[row] += skidEnergyDensity;
}

// Compares the totals with those of the car's last flush and sends only what changed, so steady
// driving posts nothing.
void SurfaceSoundMixer::flush() {
  if (state_ && emitter_) {
    SurfaceSoundState& s = *state_;
    for (int row = 0; row < kSurfaceSoundRows; ++row) {
      const SurfaceSounds& sounds = kSurfaceSounds[row];
      float skid = skid_[row];
      if (skid != s.lastSkid[row]) {
        // A rise from 0 starts the sound and a fall to 0 stops it; changes in between only move
        // the parameter. Going 0, 300, 500, 0 posts a start, then sets 0.3 and 0.5, then posts a
        // stop.
        const char* event = skid > 0 && s.lastSkid[row] == 0   ? sounds.skidStart
                            : skid <= 0 && s.lastSkid[row] > 0 ? sounds.skidStop
                                                               : nullptr;
        if (event) emitter_->postEvent(event);
        s.lastSkid[row] = skid;
        if (sounds.skidParameter)
          emitter_->setGameParameter(sounds.skidParameter, std::clamp(skid, 0.0f, kSkidCeiling) * kSkidScale);
      }
      float surface = surface_[row];
      if (surface != s.lastSurface[row]) {
        // A surface sound is started the first time its amount changes and isn't stopped here
        // afterwards: leaving the surface only sets its parameter to 0.
        if (!s.started[row]) {
          emitter_->postEvent(sounds.surfaceEvent);
          s.started[row] = true;
        }
        s.lastSurface[row] = surface;
        emitter_->setGameParameter(sounds.surfaceParameter, surface);
      }
    }
  }
  // Wheels added after this are ignored until the next begin().
  state_ = nullptr;
}

// The remembered amounts belong to the car, so one mixer can serve several cars, one after
// another.
void Vehicle::mixSurfaceSounds(SurfaceSoundMixer& mixer) { mixer.begin(&emitter_, &surfaceSounds_); }

void Vehicle::updateSounds(float dt) {
  const pp::VehicleInstance& car = kit();
  bool local = isLocalPlayer();
  float kmh = car.speedKmh();
  emitter_.setGameParameter("KMPH", kmh);
  emitter_.setGameParameter("inBoost", inBoost() ? 1.0f : 0.0f);
  bool touching = anyWheelOnGround();
  if (local) emitter_.setGameParameter("inAir", touching ? 0.0f : 1.0f);

  // The kit's pedal accelerates positive; the sound's rules read it the other way round.
  float p = -car.driverStatus.positionY;
  bool reversing = car.isReversing();
  // True when the pedal works against the direction of travel, which is braking; the depth is then
  // 0. Rolling forwards, p = -0.6 gives a depth of 0.6 and p = 0.6 gives 0. The slack keeps a
  // pedal near its centre from counting.
  bool against = (p > kPedalSlack && !reversing) || (p < -kPedalSlack && reversing);
  emitter_.setGameParameter("acceleration_depth", against ? 0.0f : std::fabs(p));

  // slowDownPlaying_ keeps the braking sound from being started again every frame. Releasing the
  // pedal, leaving the ground or going into reverse ends it.
  if (touching && p > kPedalSlack) {
    if (!reversing && !slowDownPlaying_) {
      emitter_.postEvent("play_vehicle_slow_down");
      slowDownPlaying_ = true;
    } else if (reversing) {
      emitter_.postEvent("stop_vehicle_slow_down");
      slowDownPlaying_ = false;
    }
  } else if (slowDownPlaying_) {
    emitter_.postEvent("stop_vehicle_slow_down");
    slowDownPlaying_ = false;
  }
  emitter_.setGameParameter("reverse", reversing ? 1.0f : 0.0f);

  if (contacts_.total() > 0 && effectsEnabled_ && kmh > kScrapeSpeed) emitter_.postEvent("play_vehicle_friction");

  // Bounded by kSoundWheels as well, so a car with more wheels doesn't run past wheelOffGround_.
  for (int i = 0; i < std::min(car.wheelCount(), kSoundWheels); ++i) {
    if (car.wheel(i).contactBody) {
      // Plays only on the frame a wheel touches down. The flag is updated even with effects off,
      // so switching them on doesn't play an old landing.
      if (wheelOffGround_[i] && effectsEnabled_) emitter_.postEvent("vehicle_tire_hit");
      wheelOffGround_[i] = false;
    } else {
      wheelOffGround_[i] = true;
    }
  }

  if (local) {
    // Without air control the angle counts as 0, which readies the next jump's flip.
    float g = air_.airControl ? getMaxRotationAngleDeg() : 0.0f;
    // Fires only when the angle crosses 90 degrees: 80 to 95 posts the flip, 95 to 120 doesn't.
    if (air_.previousLargestAirAngle < kFlipAngle && g >= kFlipAngle) {
      emitter_.setGameParameter("flip_angle", 1.0f);
      emitter_.postEvent("play_vehicle_air_flip");
    }
    air_.previousLargestAirAngle = g;
  }

  updateEngine(dt);
}

// Goes through three stages: waiting for the start, a second of fixed high revs, then the smoothed
// RPM of the running engine. engineStartCountdown_ times the first two.
void Vehicle::updateEngine(float dt) {
  if (!engineStarted_) {
    rpm_ = 0;
    // FLT_MAX means that no start has been scheduled, so the engine stays silent at 0 RPM.
    if (engineStartCountdown_ != FLT_MAX) {
      engineStartCountdown_ -= dt;
      if (engineStartCountdown_ <= 0) {
        std::string event = kEngineEvent;
        if (data_->engineSoundName) event += data_->engineSoundName;
        emitter_.postEvent(event.c_str());
        engineStarted_ = true;
        // The countdown is used again, now for how long the revs last.
        engineStartCountdown_ = kRevvingTime;
        startEffect(kEngineStartEffect);
      }
    }
  } else if (engineStartCountdown_ > 0) {
    engineStartCountdown_ -= dt;
    // The revs go into the ring as well, so the sound comes down gradually afterwards: with 32
    // slots full of 15000, a first sample of 3000 gives a mean of 14625.
    rpmRing_.add(kRevvingRpm);
    rpm_ = kRevvingRpm;
  } else {
    float sample = kit().rpm();
    if (inBoost()) {
      // The short window lets the sound follow the boost quickly; on the ground the full ring
      // smooths far more.
      rpmRing_.setWindow(kBoostWindow);
      rpmRing_.add(sample);
      rpm_ = rpmRing_.mean();
    } else if (!anyWheelOnGround() && !air_.probe.nearGround()) {
      rpmRing_.setWindow(kAirWindow);
      // In the air a sample over the limit counts as full revs, which pushes the mean towards
      // 15000.
      rpmRing_.add(sample > kRevLimit ? kRevvingRpm : sample);
      rpm_ = rpmRing_.mean();
    } else {
      rpmRing_.setWindow(RpmRing::kSlots);
      rpmRing_.add(sample);
      float m = rpmRing_.mean();
      // From the limit upwards the RPM climbs by at most 4 a frame but may drop at once: at 12000
      // with a mean of 12500 it becomes 12004.
      rpm_ = m < kRevLimit ? m : std::min(rpm_ + kRpmRisePerFrame, m);
    }
  }
  emitter_.setGameParameter("RPM", rpm_);
  if (effectsEnabled_ && !inBoost() && engineStarted_) {
    // 7500 RPM gives 0.5; low revs are held at 0.1 so that a started engine still shows some
    // exhaust.
    float intensity = std::clamp((rpm_ - kExhaustFromRpm) * kExhaustPerRpm, kExhaustLeast, 1.0f);
    bool shadow = lightLevel() < kShadowLight;
    bool local = isLocalPlayer();
    const char* name = shadow ? (local ? "Car_Engine_exhaust_shadow" : "AI_Engine_exhaust_shadow")
                              : (local ? "Car_Engine_exhaust" : "AI_Engine_exhaust");
    // Light and shadow have a slot each, so a change of light drives the other holder and this
    // call leaves the first one alone.
    holdRootEffect(shadow ? &exhaustShadowEffect_ : &exhaustEffect_, name, intensity);
  }
}

// Only the local player's car has a shadow variant; other cars use the same effect in any light.
void Vehicle::updateBoostEffects() {
  if (!effectsEnabled_) return;
  if (isLocalPlayer() && lightLevel() < kShadowLight)
    holdRootEffect(&boostShadowEffect_, "Car_Boost_Shadow", 1.0f);
  else
    holdRootEffect(&boostEffect_, isLocalPlayer() ? "Car_Boost" : "Car_Nitro", 1.0f);
}

// Made on the shown mesh's root the first time, kept for the car (the
// manager parks it when it stops) and driven each frame after.
void Vehicle::holdRootEffect(vfx::EffectsHolder** slot, const char* name, float intensity) {
  // Must come before the slot is tested: after a sweep it would hold a stale pointer that looks
  // like a ready effect.
  forgetSweptRootEffects();
  if (!*slot) {
    VehicleMesh* shown = currentLodMesh();
    gfx::SceneNode* root = shown && shown->mesh.mesh ? shown->mesh.mesh->root : nullptr;
    vfx::EffectsHolderManager* effects = vfx::EffectsHolderManager::exists() ? vfx::EffectsHolderManager::get() : nullptr;
    // The slot stays null here, so the next call tries again once a mesh and the manager are
    // there.
    if (!root || !effects) return;
    *slot = effects->createEffectByName(root, nullptr, name, true);
    if (!*slot) return;
    (*slot)->persistent = true;
  }
  (*slot)->playWithRate(intensity, kHeldEffectTime);
}

// A sweep of the manager (a level's end, a record's removal) frees every
// holder, kept ones too: a car still pointing at them would drive or free
// another's effect.
void Vehicle::forgetSweptRootEffects() {
  vfx::EffectsHolderManager* manager = vfx::EffectsHolderManager::exists() ? vfx::EffectsHolderManager::get() : nullptr;
  std::uint64_t sweeps = manager ? manager->sweeps() : 0;
  // An unchanged sweep count means that the holders still stand. With no manager at all the slots
  // are cleared every time.
  if (manager && sweeps == rootEffectSweeps_) return;
  rootEffectSweeps_ = sweeps;
  // Cleared without destroying, because the sweep has already freed what they pointed at.
  for (vfx::EffectsHolder** slot : {&boostEffect_, &boostShadowEffect_, &exhaustEffect_, &exhaustShadowEffect_})
    *slot = nullptr;
}

void Vehicle::releaseSoundEffects() {
  // Only holders that outlived the last sweep may be destroyed below, so the stale ones are
  // dropped first.
  forgetSweptRootEffects();
  for (vfx::EffectsHolder** slot : {&boostEffect_, &boostShadowEffect_, &exhaustEffect_, &exhaustShadowEffect_}) {
    vfx::destroyEffectsHolder(*slot);
    *slot = nullptr;
  }
}

}  // namespace game
