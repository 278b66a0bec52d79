/*
 * Computes where a car's camera stands and looks each frame, relative to the car, and hands the
 * result to the render camera. An update reads the look events, then runs the current mode, which
 * builds a base pose in current_. Follow, start and watch send a copy through finish(), which adds
 * pitch, free look, shakes and the wall probe and stores it in applied_; the winner mode only
 * probes. apply() reads applied_ alone, so it shows the last frame run. Tuning lives in data_ and
 * is mostly read on use, so changed values take hold without a reset.
 */
#include "vehicle/camera/vehicle_default_camera.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/mem/allocation.h"
#include "core/paramtext/param_text.h"
#include "core/timer/clock.h"
#include "game/level/game_mode.h"
#include "game/level/level.h"
#include "game/physics/body_properties.h"
#include "game/physics/conversions.h"
#include "game/physics/physics_world.h"
#include "game/ports/game_mode.h"
#include "gfx/scene/camera.h"
#include "input/inp/device.h"
#include "input/inp/event_combinators.h"
#include "input/inp/event_group.h"
#include "input/inp/event_key.h"
#include "input/inp/input_system.h"
#include "platform/physics/shape.h"
#include "vehicle/vehicle.h"
#include "vehicle/vehicle_vectors.h"

namespace game {

namespace pp = platform::physics;
using math::Vector4;

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kDegToRad = 0.017453292f;
// Approach rates (a second) and their smallest steps.
constexpr float kFramingRate = 2.0f, kFramingMinStep = 0.1f;
constexpr float kPoseRate = 4.0f, kPoseMinStep = 0.1f;
constexpr float kPitchMinStep = 0.01f;
constexpr float kFreeLookScale = 1.5f, kFreeLookMinStep = 0.01f;
// Above this height (m) the car's own shakes stop.
constexpr float kShakeFreeHeight = 2.0f;
constexpr float kKmhToMs = 0.2777778f;
// A look event counts above this value.
constexpr float kLookThreshold = 0.15f;
constexpr float kPress = 0.4f, kRelease = 0.15f;
constexpr std::int32_t kLookLeftChannel = 44, kLookRightChannel = 43;
constexpr std::int32_t kLookBackPadChannel = 30, kLookBackPadChannel2 = 11;
constexpr std::int32_t kLookBackKey = 72, kLookBackKeyLayout1 = 61;
// The split screen's focal factors: wide, low views and the vertical split.
constexpr float kHorzSplitFocal = 1.6f, kVertSplitFocal = 1.2f;
// The envelope of a shaker's period rises over this share of it.
constexpr float kShakeRise = 0.3f;
constexpr float kShakeFall = 1.0f - kShakeRise;
constexpr float kRandomScale = 0.00003051851f;
// A period whose rest is below this (s) is over: the sum of frame steps
// misses a period's end by rounding.
constexpr float kPeriodSlack = 1e-4f;
// The probe's box is this deep along the view.
constexpr float kProbeDepth = 0.01f;
constexpr float kMinProbeFraction = 0.01f;
constexpr char kObjectGameType[] = "velValueEditor_objectHasValue_ObjectGameType";

Vector4 vec(const pp::Vector4& v) { return {v.x, v.y, v.z, 0}; }

// t is not clamped here, so callers keep it within 0 to 1.
float lerp(float a, float b, float t) { return a + (b - a) * t; }
Vector4 lerp(const Vector4& a, const Vector4& b, float t) {
  return {lerp(a.x, b.x, t), lerp(a.y, b.y, t), lerp(a.z, b.z, t), 0};
}

// Moves current towards target by rate x the distance a second, at least
// minStep a second, and never past it.
float approach(float current, float target, float rate, float minStep, float dt) {
  // With a rate of 4, a gap of 1 and a dt of 0.1 the step is 0.4. The minimum step ends the tail
  // that a purely proportional step would leave, so the target is reached exactly; freeLook()
  // relies on that when it tests for 0.
  float distance = std::fabs(target - current);
  float step = std::max(minStep, distance * rate) * dt;
  if (step >= distance) return target;
  return current + (target > current ? step : -step);
}
Vector4 approach(const Vector4& current, const Vector4& target, float rate, float minStep, float dt) {
  Vector4 gap = sub(target, current);
  float distance = length3(gap);
  float step = std::max(minStep, distance * rate) * dt;
  // This also catches a gap of 0, so the division below never has a zero distance.
  if (step >= distance) return {target.x, target.y, target.z, 0};
  return add3(current, scaled(gap, step / distance));
}

// v turned by angle (radians) about the unit axis, counter-clockwise seen from its tip.
Vector4 rotated(const Vector4& v, const Vector4& axis, float angle) {
  // Rodrigues' formula, which needs a unit axis. For example (1,0,0) turned by a quarter turn
  // about (0,1,0) gives (0,0,-1).
  float c = std::cos(angle), s = std::sin(angle);
  Vector4 r = add3(scaled(v, c), scaled(cross3(axis, v), s));
  return add3(r, scaled(axis, dot3(axis, v) * (1.0f - c)));
}

Vector4 viewDirection(const VehicleCameraPose& p) { return unit3(sub(p.lookAt, p.offset)); }
// With up (0,1,0) and a view along (0,0,1) this gives (1,0,0). Since both this and trueUp() are
// rebuilt from cross products, pose.up needs neither unit length nor a right angle to the view,
// which is what lets blend() interpolate it plainly.
Vector4 rightAxis(const VehicleCameraPose& p) { return unit3(cross3(p.up, viewDirection(p))); }
Vector4 trueUp(const VehicleCameraPose& p) { return unit3(cross3(viewDirection(p), rightAxis(p))); }

// The look-at replaced unless the view would then run along the up vector.
void aim(VehicleCameraPose& pose, const Vector4& lookAt) {
  // The test looks from the pose's offset, so the offset must be in place before this is called.
  Vector4 previous = pose.lookAt;
  pose.lookAt = lookAt;
  if (dot3(pose.up, trueUp(pose)) <= 0) pose.lookAt = previous;
}

VehicleCameraPose blend(const VehicleCameraPose& a, const VehicleCameraPose& b, float t) {
  // Starting from b takes the anchor, aspect and clip planes from the target unblended; the fields
  // below are then overwritten.
  VehicleCameraPose p = b;
  p.offset = lerp(a.offset, b.offset, t);
  p.lookAt = lerp(a.lookAt, b.lookAt, t);
  p.up = lerp(a.up, b.up, t);
  p.fov = lerp(a.fov, b.fov, t);
  p.focalScale = lerp(a.focalScale, b.focalScale, t);
  for (int i = 0; i < 2; ++i) p.cropCenter[i] = lerp(a.cropCenter[i], b.cropCenter[i], t);
  p.distance = lerp(a.distance, b.distance, t);
  return p;
}

// The anchor is the car and is taken as it is: only the camera's place
// about it is smoothed, or a fast car would leave its camera behind.
VehicleCameraPose approachPose(const VehicleCameraPose& a, const VehicleCameraPose& b, float dt) {
  VehicleCameraPose p = b;
  p.offset = approach(a.offset, b.offset, kPoseRate, kPoseMinStep, dt);
  p.lookAt = approach(a.lookAt, b.lookAt, kPoseRate, kPoseMinStep, dt);
  p.up = approach(a.up, b.up, kPoseRate, kPoseMinStep, dt);
  p.fov = approach(a.fov, b.fov, kPoseRate, kPoseMinStep, dt);
  p.focalScale = approach(a.focalScale, b.focalScale, kPoseRate, kPoseMinStep, dt);
  for (int i = 0; i < 2; ++i) p.cropCenter[i] = approach(a.cropCenter[i], b.cropCenter[i], kPoseRate, kPoseMinStep, dt);
  p.distance = approach(a.distance, b.distance, kPoseRate, kPoseMinStep, dt);
  return p;
}

Vector4 vector3(const char* value) {
  // Zeroed first, so components the reader does not write come out as 0.
  paramtext::Vector3 v{};
  paramtext::readVector3(value, v);
  return {v.x, v.y, v.z, 0};
}

}  // namespace

float VehicleDefaultCamera::Shaker::envelope(float period) const {
  // k is the share of the period that has passed, clamped because the last frame can carry
  // remaining below 0. With a period of 1 s, 0.85 s remaining gives k = 0.15 and half strength;
  // 0.35 s remaining gives k = 0.65 and 0.5 squared, 0.25. Both ends are 0, so a new target can be
  // drawn between periods without a jump.
  float k = std::clamp(1.0f - remaining / period, 0.0f, 1.0f);
  if (k <= kShakeRise) return k / kShakeRise;
  float f = (1.0f - k) / kShakeFall;
  return f * f;
}

// data_ is a copy of the given data, so setParameter() tunes this camera alone. reset() comes last
// because it already runs a frame.
VehicleDefaultCamera::VehicleDefaultCamera(const VehicleDefaultCameraData& data, Vehicle* vehicle)
    : VehicleCamera(vehicle),
      data_(data),
      group_(new (MEM_NEW_IN(mem::getSystemDefaultPool()))
                 inp::EVENT_GROUP(inp::InputSystem::getDeviceManager(), kEventCapacity)) {
  // Its own sequence: the shakes leave every other user's draws as they are.
  random_.state = static_cast<std::uint32_t>(timer::getTimeUs());
  setInput(nullptr, 0);
  reset();
}

// The group deletes the look events with itself.
VehicleDefaultCamera::~VehicleDefaultCamera() {
  if (group_) mem::deleteFromPool(group_, mem::getSystemDefaultPool(), mem::ownCodeAddress());
}

// Rebuilds the look events from nothing; the device is not used. The old events belong to the
// group and go with DeleteAll(), so each entry of lookEvents_ has to be assigned again below or it
// would point at a deleted event.
void VehicleDefaultCamera::setInput(inp::Device*, int layout) {
  if (!group_) return;
  group_->DeleteAll();
  auto key = [this](std::int32_t kind, std::int32_t channel) {
    inp::EVENT_KEY* k = nullptr;
    inp::EVENT_KEY::create(group_, &k, kind, channel, kPress, kRelease);
    return static_cast<inp::EVENT*>(k);
  };
  lookEvents_[kLookLeft] = key(inp::kJoystick, kLookLeftChannel);
  inp::EVENT* pad = key(inp::kJoystick, kLookBackPadChannel);
  inp::EVENT* keyboard = key(inp::kKeyboard, layout == 1 ? kLookBackKeyLayout1 : kLookBackKey);
  inp::EVENT* pad2 = key(inp::kJoystick, kLookBackPadChannel2);
  inp::EVENT_OR* back = nullptr;
  // Looking back needs all three sources; if one could not be created the entry stays null, and
  // lookDirection() skips it.
  if (pad && keyboard && pad2) inp::EVENT_OR::create(group_, &back, pad, keyboard, pad2);
  lookEvents_[kLookBack] = back;
  lookEvents_[kLookRight] = key(inp::kJoystick, kLookRightChannel);
}

void VehicleDefaultCamera::reset() {
  // Without a vehicle the sets are converted at a scale of 1, and the run at the end returns at
  // once.
  const float scale = vehicle ? vehicle->gameData().scale : 1.0f;
  for (int i = 0; i < 2; ++i) follow_.sets[i] = FollowingCamera::convert(data_.speedSets[i], scale);
  follow_.reset();
  current_ = applied_ = source_ = fixed_ = VehicleCameraPose{};
  mode_ = kFollow;
  blendTime_ = blendClock_ = 0;
  pitch_ = groundPitch_ = lookYaw_ = 0;
  look_ = kNoLook;
  watchSpeed_ = watchDeceleration_ = watchStopTime_ = 0;
  waitUntilLanded_ = keepOffset_ = watching_ = false;
  startClock_ = winnerClock_ = orbit_ = startProgress_ = 0;
  boostLast_ = false;
  for (ShakeSlot& s : shakes_) s = ShakeSlot{};
  if (vehicle) {
    // Kept for the start camera, which stands behind the car as it was oriented here, not as it is
    // later.
    restForward_ = unit3(vec(physics::getInterpolatedTransform(*vehicle->chassis()).axis[2]));
    vehicle->highSpeedShake = false;
    // A car already boosting must not count as just starting, or the first frame would fire the
    // boost start shake.
    if (vehicle->inBoost()) boostLast_ = true;
  }
  // The first frame places the camera where it belongs rather than easing in from nowhere.
  snap_ = true;
  // A frame with no time passing fills current_ and applied_, so apply() has a valid pose before
  // the first update. It must follow the clearing above, since it reads that state.
  run(0, kNoLook);
}

void VehicleDefaultCamera::update(float dt) {
  // The events are brought up to date before lookDirection() reads them.
  if (group_) group_->update(dt);
  run(dt, lookDirection());
}

void VehicleDefaultCamera::run(float dt, int look) {
  if (!vehicle) return;
  // Stored because updateFollow() and updateStart() pass it on to finish(); the watch and winner
  // modes ignore the player's look.
  look_ = look;
  switch (mode_) {
    case kWatch: updateWatch(dt); break;
    case kStart: updateStart(dt); break;
    case kWinner: updateWinner(dt); break;
    // Covers both the plain follow and the transition, which updateFollow() tells apart.
    default: updateFollow(dt); break;
  }
  // Snapping lasts for one frame, whichever mode ran.
  snap_ = false;
}

int VehicleDefaultCamera::lookDirection() const {
  int look = kNoLook;
  // The strongest active event above the threshold wins. With left at 0.5 and back at 0.8 the
  // result is back; on a tie the earlier entry stays, as the comparison is strict. The index
  // itself is returned, so the order of lookEvents_ must match the look constants.
  float best = kLookThreshold;
  for (int i = 0; i < 3; ++i) {
    const inp::EVENT* e = lookEvents_[i];
    if (!e || !e->isActive() || e->current().x <= best) continue;
    best = e->current().x;
    look = i;
  }
  return look;
}

float VehicleDefaultCamera::splitScreenFactor() const {
  if (ports::currentGameMode() != GameMode::kSplitScreen) return 1.0f;
  return isHorzSplitScreen() ? kHorzSplitFocal : kVertSplitFocal;
}

// Maps a draw of 0 to -1 and centres the range on 0, so the shakes can use it as a signed spread
// about their amplitude.
float VehicleDefaultCamera::random() { return static_cast<float>(random_.next()) * kRandomScale * 2.0f - 1.0f; }

// Steps 1 to 3: the two kit sets from the speed sets.
void VehicleDefaultCamera::frame(float dt) {
  // While boosting, both sets are aimed at the last speed set, so the framing no longer differs
  // between them.
  const bool boost = vehicle->inBoost();
  const bool loose = vehicle->airborne().air.active || vehicle->isUpsideDown();
  const float scale = vehicle->gameData().scale;
  FollowingCamera::CameraSet targets[2];
  for (int i = 0; i < 2; ++i)
    targets[i] = FollowingCamera::convert(data_.speedSets[boost ? VehicleDefaultCameraData::kSpeedSets - 1 : i], scale);
  const Vector4 reference = vec(vehicle->chassis()->centreOfMass());
  for (int i = 0; i < 2; ++i) {
    FollowingCamera::CameraSet& set = follow_.sets[i];
    if (loose || snap_) {
      set = targets[i];
    } else {
      // Only the position and look-at are eased. They are worked out before the assignment below,
      // which takes the remaining tuning from the target at once and would otherwise overwrite the
      // values being eased from.
      Vector4 position = approach(set.position, targets[i].position, kFramingRate, kFramingMinStep, dt);
      Vector4 lookAt = approach(set.lookAt, targets[i].lookAt, kFramingRate, kFramingMinStep, dt);
      set = targets[i];
      set.position = position;
      set.lookAt = lookAt;
    }
    if (loose) set.position = approach(set.position, reference, kFramingRate, kFramingMinStep, dt);
    // The set is refilled from the tuning each frame, so the influence returns by itself once none
    // of these conditions holds.
    if (vehicle->airborne().airControl || vehicle->isUpsideDown() || vehicle->heldByNpc)
      set.speedInfluenceOnDirection = 0;
  }
}

// Step 4: boost and high-speed shakes near the ground.
void VehicleDefaultCamera::runSelfShakes() {
  // Runs each frame and relies on startShake() and stopShake() ignoring repeated calls. The boost
  // start shake is not stopped here; it ends through its own total time, if it has one.
  if (vehicle->isHigherAboveGroundThan(kShakeFreeHeight)) {
    stopShake(kBoostShake);
    stopShake(kHighSpeedShake);
  } else if (vehicle->inBoost()) {
    // boostLast_ still holds the previous frame's state here, since followPose() updates it only
    // after this call. That makes this the frame in which boost begins.
    if (!boostLast_) startShake(kBoostStartShake, 1.0f);
    startShake(kBoostShake, 1.0f);
  } else {
    stopShake(kBoostShake);
    // The tolerance is in km/h and the speed in m/s: 180 km/h becomes 50 m/s.
    if (follow_.speed() >= data_.highSpeedShakeSpeedTolerance * kKmhToMs)
      startShake(kHighSpeedShake, 1.0f);
    else
      stopShake(kHighSpeedShake);
  }
}

// Advances the follow camera by one frame and returns the pose it wants, without smoothing. It
// changes state (framing, shakes, the boost blend), so a mode calls it once a frame.
VehicleCameraPose VehicleDefaultCamera::followPose(float dt) {
  frame(dt);
  runSelfShakes();
  const bool boost = vehicle->inBoost();
  // A change of boost in either direction starts a blend from the pose last shown before the
  // extras of finish(). A snapping frame has no earlier pose worth blending from.
  if (boost != boostLast_ && !snap_) {
    float remaining = std::max(0.0f, blendTime_ - blendClock_);
    blendTime_ = data_.boostLerpTime + blendClock_ - remaining;
    blendClock_ = 0;
    source_ = current_;
  }
  boostLast_ = boost;

  pp::Transform chassis = physics::getInterpolatedTransform(*vehicle->chassis());
  FollowingCamera::View view = follow_.calculate(chassis, vec(vehicle->chassis()->linearVelocity()), dt);
  VehicleCameraPose pose;
  pose.anchor = vec(chassis.translation);
  // The follow camera works in world space; the pose is kept relative to the chassis, so the
  // smoothing in approachPose() never has to chase the car's own travel.
  pose.offset = sub(view.position, pose.anchor);
  pose.lookAt = sub(view.lookAt, pose.anchor);
  pose.up = view.up;
  pose.fov = view.fov;
  const float factor = splitScreenFactor();
  pose.focalScale = factor;
  // The crop is scaled with the zoom because apply() adds it after zooming; the shift then keeps
  // its proportion to the enlarged image.
  pose.cropCenter[0] = data_.cropCenter[0] * factor;
  pose.cropCenter[1] = data_.cropCenter[1] * factor;
  pose.distance = length3(pose.offset);
  return pose;
}

// Follow mode and the transition (step 7 on): a running blend, else the
// pose eases towards the follow camera's.
void VehicleDefaultCamera::updateFollow(float dt) {
  // Called before the blend is tested, as it may start one in this very frame.
  VehicleCameraPose target = followPose(dt);
  if (snap_) {
    current_ = target;
  } else if (blendTime_ > 0 || mode_ == kTransition) {
    blendClock_ += dt;
    // Progress is linear: 0.5 s into a 2 s blend t is 0.25. A transition with a blend time of 0 or
    // less gets t = 1 and ends in its first frame.
    float t = blendTime_ > 0 ? std::min(1.0f, blendClock_ / blendTime_) : 1.0f;
    current_ = blend(source_, target, t);
    current_.anchor = target.anchor;
    if (t >= 1.0f) {
      // Clearing the time sends later frames to the easing branch, which continues from the
      // blended pose.
      blendTime_ = blendClock_ = 0;
      if (mode_ == kTransition) mode_ = kFollow;
    }
  } else {
    current_ = approachPose(current_, target, dt);
  }
  finish(current_, dt, look_, true);
}

void VehicleDefaultCamera::updateWatch(float dt) {
  if (!watching_) {
    // Until the car lands the view goes on following it; nothing is captured, so the watch begins
    // from the pose of the landing.
    if (waitUntilLanded_ && vehicle->airborne().air.active) {
      updateFollow(dt);
      return;
    }
    watching_ = true;
    // The camera starts at the car's speed and loses it evenly: 20 m/s with a stop time of 4 s
    // brakes at 5 m/s each second.
    watchSpeed_ = length3(vec(vehicle->chassis()->linearVelocity()));
    // A stop time of 0 or less stops the camera at once.
    watchDeceleration_ = watchStopTime_ > 0 ? watchSpeed_ / watchStopTime_ : 0;
    if (!(watchStopTime_ > 0)) watchSpeed_ = 0;
    fixed_ = applied_;
    // Held in world space, unlike the pose, because the camera now moves on its own while the
    // anchor keeps following the car.
    watchPosition_ = add3(applied_.anchor, applied_.offset);
  }
  watchSpeed_ = std::max(0.0f, watchSpeed_ - watchDeceleration_ * dt);
  VehicleCameraPose pose = fixed_;
  pose.anchor = vec(physics::getInterpolatedTransform(*vehicle->chassis()).translation);
  Vector4 toCar = sub(pose.anchor, watchPosition_);
  float gap = length3(toCar);
  // The camera drifts towards the car and the step is limited to the gap, so it cannot overshoot
  // it. A gap of 0 is skipped to avoid dividing by it.
  if (gap > 0) watchPosition_ = add3(watchPosition_, scaled(toCar, std::min(gap, watchSpeed_ * dt) / gap));
  pose.offset = sub(watchPosition_, pose.anchor);
  pose.distance = length3(pose.offset);
  // The look-at rides with the car: kept at its offset from it, or on it.
  aim(pose, keepOffset_ ? fixed_.lookAt : Vector4{0, 0, 0, 0});
  current_ = pose;
  // Passing no look lets a free look still under way ease back to 0.
  finish(pose, dt, kNoLook, false);
}

// Places the camera at a distance from the anchor on the given side, using only the horizontal
// part of direction, then lifts it by the pitch. A distance of 10 and a pitch of 30 degrees put it
// 5 up and about 8.66 away along the ground. The anchor is left for the caller to fill in.
VehicleCameraPose VehicleDefaultCamera::fixedPose(const float lookAt[3], Vector4 direction, float distance,
                                                  float pitchDeg, float fovDeg) const {
  const Vector4 vertical = {0, 1, 0, 0};
  Vector4 offset = scaled(unit3(without(direction, vertical)), distance);
  Vector4 axis = unit3(cross3(vertical, offset));
  offset = rotated(offset, axis, -pitchDeg * kDegToRad);
  VehicleCameraPose pose;
  pose.offset = offset;
  pose.lookAt = {lookAt[0], lookAt[1], lookAt[2], 0};
  pose.fov = fovDeg * kDegToRad;
  pose.focalScale = data_.cropFocalDist;
  pose.cropCenter[0] = data_.cropCenter[0];
  pose.cropCenter[1] = data_.cropCenter[1];
  pose.distance = length3(offset);
  return pose;
}

// Called on entering a mode and again after each tuning change, so an edited start or winner value
// shows at once. Other modes must be left alone: in watch mode fixed_ holds the captured pose.
void VehicleDefaultCamera::setUpMode() {
  if (mode_ == kStart)
    fixed_ = fixedPose(data_.startCameraLookAt, scaled(restForward_, -1.0f), data_.startCameraDist,
                       data_.startCameraPitchAngle, data_.speedSets[0].fov);
  if (mode_ == kWinner)
    fixed_ = fixedPose(data_.winnerCameraLookAt, winnerDirection_, data_.winnerCameraDist,
                       data_.winnerCameraPitchAngle, data_.winnerCameraFov);
}

void VehicleDefaultCamera::startCamera() {
  mode_ = kStart;
  startClock_ = 0;
  setUpMode();
  // Runs a frame at once, so the start pose is ready for apply() without waiting for an update.
  run(0, kNoLook);
}

// Two phases: the first distance g at speed h, then the rest evenly over
// what remains of the blend time. Data that leaves a phase empty skips it.
float VehicleDefaultCamera::startProgressAt(float e) const {
  // Example with g = 2, h = 1, a distance of 10 and 6 s in all: the first phase lasts 2 s and ends
  // at 0.2, the other 8 units take 4 s. At 1 s progress is 0.1, at 4 s it is 0.6 and at 6 s it is
  // 1. With h at 0 there is no first phase and progress begins at g / m.
  const float g = data_.startCameraSlope[0], h = data_.startCameraSlope[1];
  const float m = data_.startCameraDist, total = data_.startCameraLerpTime;
  if (!(m > 0)) return 1.0f;
  float firstTime = h > 0 ? g / h : 0.0f;
  float p;
  if (h > 0 && e <= firstTime)
    p = e * h / m;
  else if (total > firstTime)
    p = (((m - g) / (total - firstTime)) * (e - firstTime) + g) / m;
  else
    p = 1.0f;
  return std::clamp(p, 0.0f, 1.0f);
}

void VehicleDefaultCamera::updateStart(float dt) {
  startClock_ += dt;
  // The follow camera is advanced throughout, so the blend aims at a live target and the hand-over
  // at the end finds it up to date.
  VehicleCameraPose target = followPose(dt);
  if (startClock_ >= data_.startCameraLerpTime) {
    startProgress_ = 1.0f;
    current_ = target;
    mode_ = kFollow;
  } else {
    startProgress_ = startProgressAt(startClock_);
    VehicleCameraPose start = fixed_;
    start.anchor = target.anchor;
    current_ = blend(start, target, startProgress_);
  }
  finish(current_, dt, look_, true);
}

void VehicleDefaultCamera::winnerCamera() {
  // From the look-at point to the camera as last shown, so the winner view opens on the side the
  // player was already seeing. It is taken before setUpMode(), which reads it.
  winnerDirection_ = sub(applied_.offset, applied_.lookAt);
  mode_ = kWinner;
  winnerClock_ = 0;
  orbit_ = 0;
  setUpMode();
  run(0, kNoLook);
}

void VehicleDefaultCamera::updateWinner(float dt) {
  winnerClock_ += dt;
  // The whole angle is kept and applied to the untouched fixed_.offset each frame, so rounding
  // does not build up in the offset. At 30 degrees a second the camera has made a quarter turn
  // after 3 s.
  orbit_ += data_.winnerCameraAngularSpeed * kDegToRad * dt;
  VehicleCameraPose pose = fixed_;
  pose.anchor = vec(physics::getInterpolatedTransform(*vehicle->chassis()).translation);
  pose.offset = rotated(fixed_.offset, {0, 1, 0, 0}, orbit_);
  float t = data_.winnerCameraLerpTime > 0 ? std::min(1.0f, winnerClock_ / data_.winnerCameraLerpTime) : 1.0f;
  // The zoom runs from the start value to the normal crop value over the lerp time, then stays
  // there; a time of 0 or less uses the end value from the first frame.
  pose.focalScale = lerp(data_.winnerCameraStartFocalDist, data_.cropFocalDist, t) * splitScreenFactor();
  current_ = pose;
  // finish() is bypassed, so pitch, free look and shakes are not applied, and the shakes' clocks
  // stand still in this mode.
  probe(pose);
  applied_ = pose;
  vehicle->highSpeedShake = shaking(kHighSpeedShake);
}

// Only records the blend; the next update shows its first step. The source's own anchor has no
// effect, as blend() takes the target's. A null crop keeps the crop centre of the source.
void VehicleDefaultCamera::startTransition(const VehicleCameraPose& source, float fov, const float crop[2],
                                           float blendTime) {
  source_ = source;
  source_.fov = fov;
  if (crop) {
    source_.cropCenter[0] = crop[0];
    source_.cropCenter[1] = crop[1];
  }
  blendTime_ = blendTime;
  blendClock_ = 0;
  mode_ = kTransition;
}

void VehicleDefaultCamera::detach(bool waitUntilLanded, bool keepOffset, float stopTime) {
  mode_ = kWatch;
  waitUntilLanded_ = waitUntilLanded;
  keepOffset_ = keepOffset;
  watchStopTime_ = stopTime;
  // Leaves the capture of pose and speed to the next updateWatch(), which may first have to wait
  // for the landing.
  watching_ = false;
}

// The pose comes by value so that the extras never reach current_, where the next frame's
// smoothing would add them again. The order matters: the shakes move along the axes left by pitch
// and free look, and the probe comes last so that it tests the position actually shown.
void VehicleDefaultCamera::finish(VehicleCameraPose pose, float dt, int look, bool shakes) {
  pitch(pose, dt);
  freeLook(pose, dt, look);
  if (shakes) shake(pose, dt);
  probe(pose);
  applied_ = pose;
  vehicle->highSpeedShake = shaking(kHighSpeedShake);
}

// Step 8: the ground's pitch within its limits, the flight's towards its own.
void VehicleDefaultCamera::pitch(VehicleCameraPose& pose, float dt) {
  const Vector4 forward = unit3(vec(physics::getInterpolatedTransform(*vehicle->chassis()).axis[2]));
  const float carPitch = std::asin(std::clamp(forward.y, -1.0f, 1.0f));
  // Signs are opposite to the car's: nose up by 10 degrees with a lower limit of 5 gives -5, nose
  // down by 10 with an upper limit of 20 gives +10.
  groundPitch_ = std::clamp(-carPitch, -data_.lowerMaxPitchAngle * kDegToRad, data_.upperMaxPitchAngle * kDegToRad);
  if (vehicle->heldByNpc || vehicle->isUpsideDown()) groundPitch_ = 0;
  float target = groundPitch_;
  const AirTracker& air = vehicle->airborne().air;
  if (air.active) {
    // The share of the flight's pitch grows with height: at 2 m of an airPitchHeight of 4 the
    // target lies halfway between the ground pitch and the air pitch.
    float k = data_.airPitchHeight > 0 ? std::clamp(air.heightAboveStart / data_.airPitchHeight, 0.0f, 1.0f) : 1.0f;
    target = lerp(groundPitch_, data_.airPitchAngle * kDegToRad, k);
  }
  pitch_ = snap_ ? target : approach(pitch_, target, data_.pitchAngularProportionalSpeed, kPitchMinStep, dt);
  // The turn is about the look-at point, not the car, so the distance to what is looked at stays
  // the same while the offset's length may change. A positive angle raises the camera.
  Vector4 arm = sub(pose.offset, pose.lookAt);
  pose.offset = add3(pose.lookAt, rotated(arm, rightAxis(pose), pitch_));
  pose.distance = length3(pose.offset);
}

// Step 9: a quarter turn to either side or half a turn back about the car.
void VehicleDefaultCamera::freeLook(VehicleCameraPose& pose, float dt, int look) {
  float target = 0;
  if (look == kLookLeft) target = -kPi / 2;
  if (look == kLookBack) target = kPi;
  if (look == kLookRight) target = kPi / 2;
  // The yaw is not wrapped, so going from left to back passes through the forward view: from -90
  // to 180 degrees. With no look held the target is 0 and the view swings home.
  lookYaw_ = approach(lookYaw_, target, kFreeLookScale * data_.freeControlAngularProportionalSpeed, kFreeLookMinStep, dt);
  if (lookYaw_ == 0) return;
  // On all four wheels the turn follows the road's tilt through the car's own up axis; otherwise
  // the world's vertical keeps a tumbling car from tilting the view.
  Vector4 axis = vehicle->allWheelsOnGround() ? unit3(vehicle->upAxis()) : Vector4{0, 1, 0, 0};
  // Negative turns the view towards the car's left side (+x).
  pose.offset = rotated(pose.offset, axis, -lookYaw_);
  pose.lookAt = rotated(pose.lookAt, axis, -lookYaw_);
  pose.up = rotated(pose.up, axis, -lookYaw_);
}

bool VehicleDefaultCamera::shaking(int slot) const {
  if (slot < 0 || slot >= VehicleDefaultCameraData::kShakes) return false;
  const ShakeSlot& s = shakes_[slot];
  auto nonZero = [](const Shaker& k) { return k.target[0] != 0 || k.target[1] != 0; };
  // A faded shake still counts while a target is left over. It plays out its period, and the next
  // draw at strength 0 zeroes the target, so the motion ends at a quiet point.
  return s.strength != 0 || nonZero(s.positional) || nonZero(s.banking);
}

float VehicleDefaultCamera::shakeStrength(int slot) const {
  return slot >= 0 && slot < VehicleDefaultCameraData::kShakes ? shakes_[slot].strength : 0.0f;
}

void VehicleDefaultCamera::startShake(int slot, float strength) {
  if (slot < 0 || slot >= VehicleDefaultCameraData::kShakes || !(strength > 0)) return;
  ShakeSlot& s = shakes_[slot];
  // fadeTo is tested as well because a shake that has only begun to fade in still has strength 0.
  // A shake fading out also refuses a restart until its strength has reached 0.
  if (s.strength != 0 || s.fadeTo != 0) return;
  s.fadeFrom = 0;
  s.fadeTo = strength;
  s.fadeTime = data_.shakes[slot].shakeInTime;
  s.fadeClock = 0;
  s.runTime = 0;
  if (!(s.fadeTime > 0)) s.strength = strength;
}

void VehicleDefaultCamera::stopShake(int slot) {
  if (slot < 0 || slot >= VehicleDefaultCameraData::kShakes) return;
  ShakeSlot& s = shakes_[slot];
  // A fadeTo of 0 means stopped or already fading out, so repeated calls do not restart the fade.
  if (s.fadeTo == 0) return;
  // Fades from wherever the strength stands: stopped at 0.4 with an out time of 2 s, it is at 0.2
  // after 1 s.
  s.fadeFrom = s.strength;
  s.fadeTo = 0;
  s.fadeTime = data_.shakes[slot].shakeOutTime;
  s.fadeClock = 0;
  if (!(s.fadeTime > 0)) s.strength = 0;
}

void VehicleDefaultCamera::shake(VehicleCameraPose& pose, float dt) {
  for (int i = 0; i < VehicleDefaultCameraData::kShakes; ++i) {
    ShakeSlot& s = shakes_[i];
    const VehicleDefaultCameraData::ShakingParams& p = data_.shakes[i];
    if (s.fadeTime > 0 && s.fadeClock < s.fadeTime) {
      s.fadeClock = std::min(s.fadeTime, s.fadeClock + dt);
      s.strength = lerp(s.fadeFrom, s.fadeTo, s.fadeClock / s.fadeTime);
    }
    // The running time counts from the start of the fade-in. Reaching the total time begins the
    // fade-out, after which this branch is no longer entered.
    if (s.fadeTo != 0) {
      s.runTime += dt;
      if (p.totalShakeTime > 0 && s.runTime >= p.totalShakeTime) stopShake(i);
    }
    if (!shaking(i)) continue;
    if (p.positionalShakePeriod > 0) {
      Shaker& k = s.positional;
      if (k.remaining <= kPeriodSlack) {
        float x = random(), y = random();
        float n = std::sqrt(x * x + y * y);
        // Makes the drawn direction unit length; the rare draw of exactly (0,0) takes the first
        // axis instead of dividing by 0.
        if (n > 0) x /= n, y /= n;
        else x = 1, y = 0;
        // Strength is fixed into the target for a whole period, so a fade shows in steps from
        // period to period. For an amplitude of 0.1, a spread of 0.02, a draw of 0.5 and strength
        // 0.5 the factor on x is 0.055.
        k.target[0] = x * (random() * p.positionalShakeDisp[0] + p.positionalShakeAmp[0]) * s.strength;
        k.target[1] = y * (random() * p.positionalShakeDisp[1] + p.positionalShakeAmp[1]) * s.strength;
        k.remaining = p.positionalShakePeriod;
      }
      k.remaining -= dt;
      float e = k.envelope(p.positionalShakePeriod);
      Vector4 move = add3(scaled(rightAxis(pose), k.target[0] * e), scaled(trueUp(pose), k.target[1] * e));
      // Only the camera moves; the look-at stays, so the view also swings slightly about it.
      pose.offset = add3(pose.offset, move);
    }
    if (p.bankingShakePeriod > 0) {
      Shaker& k = s.banking;
      if (k.remaining <= kPeriodSlack) {
        float sign = random() < 0 ? -1.0f : 1.0f;
        k.target[0] = sign * (random() * p.bankingShakeDisp + p.bankingShakeAmp) * kDegToRad * s.strength;
        k.remaining = p.bankingShakePeriod;
      }
      k.remaining -= dt;
      // Turning up about the view direction rolls the picture without moving the camera or its
      // target.
      pose.up = rotated(pose.up, viewDirection(pose), k.target[0] * k.envelope(p.bankingShakePeriod));
    }
  }
}

// A box the size of the near plane swept from the car to the camera: walls
// of the blocking kind pull the camera in front of them.
void VehicleDefaultCamera::probe(VehicleCameraPose& pose) {
  PhysicsWorld* physics = PhysicsWorld::get();
  if (!physics || !physics->world() || pose.distance <= 0) return;
  // With the default near plane of 2 and a 60 degree lens the half height is about 1.155, and the
  // half width at an aspect of 4:3 about 1.54.
  float halfHeight = pose.nearPlane * std::tan(pose.fov * 0.5f);
  float half[2] = {halfHeight * pose.aspect, halfHeight};
  if (!(half[0] > 0 && half[1] > 0)) return;
  // The box is kept between frames and rebuilt only when its size changes, as it does while the
  // field of view is blending.
  if (!probeBox_ || half[0] != probeHalf_[0] || half[1] != probeHalf_[1]) {
    probeBox_ = pp::Shape::createBox({half[0], half[1], kProbeDepth, 0});
    probeHalf_[0] = half[0];
    probeHalf_[1] = half[1];
  }
  if (!probeBox_) return;
  // The rows are the pose's own axes, so the box faces along the view and its thin side lies in
  // depth.
  math::Matrix44 turn = {{{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 1}}};
  setRow(turn, 0, rightAxis(pose));
  setRow(turn, 1, trueUp(pose));
  setRow(turn, 2, viewDirection(pose));
  Vector4 from = pose.anchor;
  Vector4 to = add3(pose.anchor, pose.offset);
  PhysicsRayHit hit;
  if (!physics->linearCast(from, to, turn, *probeBox_, vehicle->chassisFilter(), hit)) return;
  const pp::RigidBody* body = hit.collidable ? hit.collidable->asRigidBody() : nullptr;
  std::uint64_t kind = 0;
  // Hits on anything without this property, or with another kind, leave the camera where it is.
  if (!body || !physics::findBodyProperty(*body, kObjectGameType, &kind) || kind != kBlockingKind) return;
  // Measured afresh, since a positional shake moves the offset without updating pose.distance.
  float length = length3(pose.offset);
  // A hit at 6 on an arm of 8 gives 0.75, and the offset shrinks to that share. The minimum keeps
  // the camera off the anchor itself when the hit is right at the car.
  float fraction = std::max(kMinProbeFraction, length > 0 ? hit.distance / length : 0.0f);
  if (fraction >= 1.0f) return;
  pose.offset = scaled(pose.offset, fraction);
  pose.distance = length3(pose.offset);
}

void VehicleDefaultCamera::apply(gfx::Camera& camera) {
  const VehicleCameraPose& p = applied_;
  // Drops the matrix set by an earlier apply, so the zoom below starts from the plain lens instead
  // of building on the previous frame's result.
  camera.setProjectionMatrix(nullptr);
  camera.fov = p.fov;
  camera.aspect = p.aspect;
  camera.nearPlane = p.nearPlane;
  camera.farPlane = p.farPlane;
  camera.updateProjection();
  camera.position = add3(p.anchor, p.offset);
  camera.lookAt(add3(p.anchor, p.lookAt), p.up);
  if (p.focalScale == 1.0f && p.cropCenter[0] == 0 && p.cropCenter[1] == 0) return;
  // The zoom scales the image about its centre, the crop moves that centre
  // (normalised device units): both in the projection.
  math::Matrix44 projection = camera.projection;
  projection.m[0][0] *= p.focalScale;
  projection.m[1][1] *= p.focalScale;
  // Multiplying by m[2][3], the factor that turns depth into w, cancels in the perspective divide,
  // so the shift is the same at any depth.
  projection.m[2][0] += p.cropCenter[0] * projection.m[2][3];
  projection.m[2][1] += p.cropCenter[1] * projection.m[2][3];
  camera.setProjectionMatrix(&projection);
}

// Finds the name in a table of data fields and writes the parsed value straight into data_. The
// group is ignored, and the index matters only for speed-set and shake fields. False means an
// unknown name or an index out of range, with nothing changed.
bool VehicleDefaultCamera::setParameter(int, const char* name, int index, const char* value) {
  if (!name) return false;
  using D = VehicleDefaultCameraData;
  using S = D::SpeedDependentParams;
  using K = D::ShakingParams;
  // at returns the address of the field's first float, or null for a bad index; count tells how
  // many floats follow and so which reader parses the text.
  struct Field {
    const char* name;
    float* (*at)(D&, int);
    int count;
  };
  // Speed-set and shake fields name the set or slot by the index; a bad index is not ours.
#define CAM_FIELD(f, n) {#f, [](D& d, int) -> float* { return reinterpret_cast<float*>(&d.f); }, n}
#define CAM_SET(f, n) \
  {#f, [](D& d, int i) -> float* { return i >= 0 && i < D::kSpeedSets ? reinterpret_cast<float*>(&d.speedSets[i].f) : nullptr; }, n}
#define CAM_SHAKE(f, n) \
  {#f, [](D& d, int i) -> float* { return i >= 0 && i < D::kShakes ? reinterpret_cast<float*>(&d.shakes[i].f) : nullptr; }, n}
  // The macros turn the member's name into the lookup text, so renaming a field in the data also
  // renames the parameter.
  static const Field kFields[] = {
      CAM_SET(speed, 1), CAM_SET(position, 3), CAM_SET(lookAt, 3), CAM_SET(fov, 1),
      CAM_SET(speedInfluenceOnDirection, 1), CAM_SET(angularRelaxation, 1),
      CAM_FIELD(pitchAngularProportionalSpeed, 1), CAM_FIELD(lowerMaxPitchAngle, 1),
      CAM_FIELD(upperMaxPitchAngle, 1), CAM_FIELD(freeControlAngularProportionalSpeed, 1),
      CAM_FIELD(boostLerpTime, 1), CAM_FIELD(cropFocalDist, 1), CAM_FIELD(cropCenter, 2),
      CAM_FIELD(winnerCameraLookAt, 3), CAM_FIELD(winnerCameraDist, 1), CAM_FIELD(winnerCameraPitchAngle, 1),
      CAM_FIELD(winnerCameraFov, 1), CAM_FIELD(winnerCameraAngularSpeed, 1), CAM_FIELD(winnerCameraStartFocalDist, 1),
      CAM_FIELD(winnerCameraLerpTime, 1), CAM_FIELD(startCameraLookAt, 3), CAM_FIELD(startCameraDist, 1),
      CAM_FIELD(startCameraPitchAngle, 1), CAM_FIELD(startCameraSlope, 2), CAM_FIELD(startCameraLerpTime, 1),
      CAM_FIELD(airPitchHeight, 1), CAM_FIELD(airPitchAngle, 1), CAM_FIELD(highSpeedShakeSpeedTolerance, 1),
      CAM_SHAKE(totalShakeTime, 1), CAM_SHAKE(positionalShakePeriod, 1), CAM_SHAKE(positionalShakeAmp, 2),
      CAM_SHAKE(positionalShakeDisp, 2), CAM_SHAKE(bankingShakePeriod, 1), CAM_SHAKE(bankingShakeAmp, 1),
      CAM_SHAKE(bankingShakeDisp, 1), CAM_SHAKE(shakeInTime, 1), CAM_SHAKE(shakeOutTime, 1),
  };
#undef CAM_FIELD
#undef CAM_SET
#undef CAM_SHAKE
  // The fields are written as runs of floats through a cast pointer, which holds only if the
  // arrays have no padding or other element type.
  static_assert(sizeof(S::position) == 3 * sizeof(float) && sizeof(K::positionalShakeAmp) == 2 * sizeof(float));
  for (const Field& f : kFields) {
    if (std::strcmp(f.name, name) != 0) continue;
    float* at = f.at(data_, index);
    if (!at) return false;
    if (f.count == 1) {
      at[0] = paramtext::readFloat(value);
    } else if (f.count == 2) {
      paramtext::Vector2 v = paramtext::readVector2(value);
      at[0] = v.x;
      at[1] = v.y;
    } else {
      Vector4 v = vector3(value);
      at[0] = v.x;
      at[1] = v.y;
      at[2] = v.z;
    }
    // Refreshes the fixed pose of the start and winner modes. The follow sets need nothing here,
    // as frame() converts them from data_ each time.
    setUpMode();
    return true;
  }
  return false;
}

// Matches VehicleCameraMaker, so it can be given to setVehicleCameraMaker().
VehicleCamera* makeVehicleDefaultCamera(const VehicleDefaultCameraData& data, Vehicle* vehicle) {
  return new VehicleDefaultCamera(data, vehicle);
}

}  // namespace game
