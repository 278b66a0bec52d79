/*
 * Drives a computer car along a recorded path, either by replaying its samples or by steering
 * towards entries ahead. Each update runs one of the two. The replay moves a clock along the
 * samples and leaves a transform that updateTransform puts on the chassis; driving finds the
 * nearest entry, picks a target in front and turns it into pedal and steering input. A hard hit or
 * the end of the path turns a replay into driving. Both work on the cursors of the current slot,
 * and a respawn suspends both until a wait is over.
 */
#include "vehicle/car_path/ai_vehicle_controller.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/orn/game_event_manager.h"
#include "game/gs/game_stat_importer.h"
#include "game/physics/body_properties.h"
#include "game/physics/conversions.h"
#include "game/physics/physics_world.h"
#include "game/ports/vehicles.h"
#include "math/random/random.h"
#include "vehicle/car_path/vehicle_frame.h"
#include "vehicle/vehicle.h"
#include "vehicle/vehicle_importer.h"

namespace car_path {

namespace pp = platform::physics;

namespace {

constexpr float kEpsilon = 0.00001f;
constexpr float kSteerLimit = 0.95f;
constexpr float kSearchUnit = 3.0f;
// The radius of the first look-ahead pass, 12; lookAhead halves it for the next two, to 6 and 3.
constexpr float kLookAheadRadius = 4 * kSearchUnit;
constexpr float kSafetyGap = 2 * kSearchUnit;
constexpr float kReachTime = 4.0f;
constexpr float kReachDistance = kSearchUnit * 0.1f;
constexpr float kDirectionTolerance = 0.1f;
constexpr float kRespawnWait = 1.0f;
constexpr float kHardHitDelay = 1.0f;
constexpr float kReplayEndImpulse = 2.0f;
constexpr float kReverseEnd = 2.0f;
constexpr float kReverseStartMost = kReverseEnd * 0.5f;
constexpr float kReversePedal = 0.3f;
constexpr float kStuckRespawnTime = 10.0f;
constexpr float kReplaySpeedRate = 10.0f;
constexpr float kStuckDistance = 0.07f;
// stuckCheck compares squared lengths, which spares it a square root in each step.
const float kStuckDistanceSquared = kStuckDistance * kStuckDistance;
constexpr float kStuckLimitBase = 1.5f;
constexpr float kRespawnLookBack = 20.0f;
constexpr float kFallHeight = -1000.0f;
constexpr float kStillDistance = 0.001f;
constexpr std::uint32_t kStartRejections = 90;
constexpr std::uint32_t kNearWindowDivisor = 20;
constexpr float kSteerRate = 100.0f;
constexpr float kMinSpeed = 2.0f;
constexpr float kMaxSpeed = 25.0f;
constexpr float kSharpCurveFactor = 0.3f;
constexpr float kTrafficLeast = 0.5f;
constexpr float kTrafficRate = 1.0f;
constexpr float kCatchUpRate = 2.0f;
constexpr float kSteerDeadZone = 0.001f;
constexpr float kPushSpeed = 5.0f;
constexpr float kKmhToMs = 0.2777778f;
constexpr float kPerSample = 12.345679f;
constexpr float kRampStep = 0.01f;
constexpr float kOneLapLow = 0.8f;
constexpr float kOneLapHigh = 1.2f;
// Rays of this filter meet the level and its fixed things, not cars or props.
constexpr std::uint32_t kRayFilter = 10;
// A partner of this game-object kind never ends a replay.
constexpr std::uint64_t kSoftPartnerKind = 7;
constexpr char kObjectGameType[] = "velValueEditor_objectHasValue_ObjectGameType";

using V = math::Vector4;

V sub(const V& a, const V& b) { return {a.x - b.x, a.y - b.y, a.z - b.z, 0}; }
V add(const V& a, const V& b) { return {a.x + b.x, a.y + b.y, a.z + b.z, 0}; }
V scale(const V& a, float s) { return {a.x * s, a.y * s, a.z * s, 0}; }
float dot(const V& a, const V& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float length(const V& a) { return std::sqrt(dot(a, a)); }
V cross(const V& a, const V& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0}; }
// A vector too short to have a direction gives zero instead of a division by almost nothing. Its
// dot product is then 0, so sideOf does not take such a heading for an opposite one.
V unit(const V& a) {
  float l = length(a);
  return l > kEpsilon ? scale(a, 1.0f / l) : V{0, 0, 0, 0};
}
V lerp(const V& a, const V& b, float t) { return add(a, scale(sub(b, a), t)); }
V row(const math::Matrix44& m, int r) { return {m.m[r][0], m.m[r][1], m.m[r][2], 0}; }
V positionOf(const ProfileEntryEx& e) { return row(e.frame, 3); }
V headingOf(const ProfileEntryEx& e) { return unit(row(e.frame, 2)); }
pp::Vector4 hk(const V& v) { return {v.x, v.y, v.z, 0}; }
bool matches(const V& a, const V& b, float tolerance) {
  return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance && std::fabs(a.z - b.z) <= tolerance;
}
// Moves by at most the step and stops on the target: from 0.9 towards 1 with a step of 0.3 it
// returns 1. The step must not be negative.
float approach(float value, float target, float step) {
  if (value < target) return std::min(value + step, target);
  return std::max(value - step, target);
}

// The kit pedal is positive forwards; the demand counts throttle negative.
float demandY(const pp::VehicleDriverInputStatus& s) { return -s.positionY; }
void setDemandY(pp::VehicleDriverInputStatus& s, float y) { s.positionY = -y; }

// The path is walked as a loop, the first entry following the last. A walk with nextOf or prevOf
// therefore meets no null at the end and needs a bound of its own.
ProfileNode* nextOf(const PathProfile& p, ProfileNode* n) { return n->next ? n->next : p.entries.head(); }
ProfileNode* prevOf(const PathProfile& p, ProfileNode* n) { return n->prev ? n->prev : p.entries.tail(); }

// The straight length from the entry to the one after; the last entry's
// segment closes the loop back to the first.
float segmentLength(const PathProfile& p, const ProfileNode* n) {
  const ProfileNode* next = n->next ? n->next : p.entries.head();
  return length(sub(positionOf(next->value), positionOf(n->value)));
}

// In front of a car at the frame: straight ahead, or anywhere on the side its
// nose points to. Heading the other way is a rejection.
enum class Side { kInFront, kElsewhere, kOpposite };
// The heading is tested first, so something facing against the frame is opposite even when it lies
// ahead. What lies behind is elsewhere, which lookAhead passes over without counting a rejection.
Side sideOf(const math::Matrix44& frame, const V& at, const V& heading) {
  const V forward = unit(row(frame, 2));
  if (dot(heading, forward) < 0) return Side::kOpposite;
  const V toward = sub(at, row(frame, 3));
  if (matches(unit(toward), forward, kDirectionTolerance) || dot(toward, forward) > 0) return Side::kInFront;
  return Side::kElsewhere;
}

// The last entry's distance plus the segment that closes the loop: 980 and a gap of 20 give 1000.
// An empty path gives 0.
float loopLength(const PathProfile& p) {
  const ProfileNode* tail = p.entries.tail();
  return tail ? tail->value.distance + segmentLength(p, tail) : 0.0f;
}

}  // namespace

// The lead is the driver's distance minus the player's, so a positive one brings in aheadDivisor
// and a negative one behindFactor.
float catchUpFactorOf(const AIVehicleControllerData& d, float raceDistance, float driven, float lead,
                      float lapLength) {
  if (d.catchUpMode != AIVehicleControllerData::kCatchUpOn) return d.speedFactor;
  // Near both ends of the race a fixed factor replaces speedFactor and the lead alike. The start
  // is tested first and wins if the two fractions overlap.
  if (driven < d.startFraction * raceDistance) return d.startFactor;
  if (driven > d.endFraction * raceDistance) return d.endFactor;
  const float fullAhead = 1.0f / d.aheadDivisor;
  // The full factors are tested before the ramps, so a ramp is entered only with its bounds apart
  // and its divisor is not 0. With aheadStart 20, aheadFull 100 and aheadDivisor 2, a lead of 60
  // gives 1 - 0.5 * 40 / 80 = 0.75.
  float k = 1.0f;
  const float laps = lapLength > 0 ? std::fabs(lead) / lapLength : 0.0f;
  // A lead of about one lap, in front or behind, counts as level: on a lap of 1000, leads of 950
  // and -950 both leave k at 1.
  if (lapLength > 0 && laps > kOneLapLow && laps < kOneLapHigh)
    k = 1.0f;
  else if (lead >= d.aheadFull)
    k = fullAhead;
  else if (lead <= d.behindFull)
    k = d.behindFactor;
  else if (lead > d.aheadStart)
    k = 1.0f + (fullAhead - 1.0f) * (lead - d.aheadStart) / (d.aheadFull - d.aheadStart);
  else if (lead < d.behindStart)
    k = d.behindFactor + (1.0f - d.behindFactor) * (lead - d.behindFull) / (d.behindStart - d.behindFull);
  return d.speedFactor * k;
}

// The distance left, as a share of the segment, sets a base speed that the steering then lowers.
// With 6 of 12 metres left the base is 2 + 23 * 0.5 = 13.5, and a steering of 0.475 takes the
// factor 1 - 0.7 * 0.5 = 0.65, giving about 8.8.
float curveSpeedOf(float toTarget, float segment, float steering) {
  // Two entries in one place give no progress to measure: full speed.
  const float g = segment <= kEpsilon ? 1.0f : std::clamp(std::min(toTarget, segment) / segment, 0.0f, 1.0f);
  const float base = g <= 0 ? kMinSpeed : g >= 1 ? kMaxSpeed : kMinSpeed + (kMaxSpeed - kMinSpeed) * g;
  const float a = std::fabs(steering);
  const float curve = a == 0           ? 1.0f
                      : a >= kSteerLimit ? kSharpCurveFactor
                                         : 1.0f - (1.0f - kSharpCurveFactor) * a / kSteerLimit;
  return base * curve;
}

// Keeps a pointer to the data, not a copy, so the data must outlive the controller. The slots
// point into its profiles as well.
AIVehicleController::AIVehicleController(const AIVehicleControllerData& data, game::Vehicle* vehicle)
    : VehicleController(vehicle), data_(const_cast<AIVehicleControllerData*>(&data)) {
  // Each driver draws its own limit between 1.5 and 2.5 seconds, so cars stuck together tend not
  // to push at the same moment.
  stuckLimit_ = math::Random::nextFloat(math::Random::global(), kStuckLimitBase, kStuckLimitBase + 1.0f);
  resetInput();
  // Counts down so that the lowest slot with entries is prepared last: prepare places the car and
  // sets the follow mode, and the last call's result stays.
  for (int s = AIVehicleControllerData::kProfiles - 1; s >= 0; --s) {
    if (data_->profiles[s].entries.count() == 0) continue;
    slots_[s].enabled = true;
    slots_[s].profile = &data_->profiles[s];
    current_ = s;
    prepare(s);
  }
  current_ = 0;
}

int AIVehicleController::getKind() const { return game::ports::kAiController; }

void AIVehicleController::resetInput() {
  if (!vehicle) return;
  pp::VehicleDriverInputStatus& s = vehicle->kit().driverStatus;
  s.positionX = 0;
  s.positionY = 0;
  s.handbrakeButtonPressed = false;
  s.reverseButtonPressed = false;
}

// A slot without a profile counts as empty, which makes update leave the car alone.
std::uint32_t AIVehicleController::entryCount() const {
  const PathProfile* p = slots_[current_].profile;
  return p ? p->entries.count() : 0;
}

const ProfileEntryEx* AIVehicleController::searchEntry() const {
  const ProfileNode* n = slots_[current_].search;
  return n ? &n->value : nullptr;
}

const ProfileEntryEx* AIVehicleController::targetEntry() const {
  const ProfileNode* n = slots_[current_].target;
  return n ? &n->value : nullptr;
}

// Sends the cursors back to the first entry, or to null for an empty path. The entries' visited
// flags and the slot's count of them stay.
void AIVehicleController::restartSlot(Slot& s) {
  ProfileNode* first = s.profile ? s.profile->entries.head() : nullptr;
  s.start = s.replay = s.pair = s.target = s.search = first;
  s.pairStart = 0;
  s.grounded = nullptr;
}

// The car is placed before its frame is computed, since the look-ahead measures from where it
// stands. If that finds nothing in front, the target stays on the first entry.
void AIVehicleController::prepare(int index) {
  Slot& s = slots_[index];
  restartSlot(s);
  if (!s.start) return;
  followMode_ = s.profile->mode == PathProfile::kReplay ? kReplay : kDrive;
  visit(s, s.target);
  placeCar(s.start->value.transform);
  math::Matrix44 frame;
  computeVehicleFrame(vehicle, &frame);
  if (ProfileNode* first = lookAhead(frame, s.start, 0.0f, s.profile->entries.count())) s.target = first;
  state_ = kRunning;
}

// Makes the slot current even when the profile is null or empty; the slot is then disabled and
// update does nothing. An index out of range changes nothing.
void AIVehicleController::resetProfile(const PathProfile* profile, int index) {
  if (index < 0 || index >= AIVehicleControllerData::kProfiles) return;
  current_ = index;
  Slot& s = slots_[index];
  // A fresh slot drops cursors that still point into the old profile.
  s = Slot{};
  s.profile = profile;
  if (!profile || profile->entries.count() == 0) return;
  s.enabled = true;
  prepare(index);
}

void AIVehicleController::applySwitch() {
  switchRequested_ = false;
  int next = current_;
  // The third try comes back to the current slot, so a driver with one enabled profile keeps it.
  for (int tries = 1; tries <= 4; ++tries) {
    next = (current_ + tries) % AIVehicleControllerData::kProfiles;
    if (slots_[next].enabled) break;
  }
  current_ = next;
}

// Resets the clocks of both modes and stops the boost, but keeps the slot's cursors. Callers that
// want the path from its beginning call restartSlot as well.
void AIVehicleController::switchToDrive(float delay) {
  followMode_ = kDrive;
  runTime_ = 0;
  startDelay_ = delay;
  replayRunning_ = false;
  replayClock_ = sampleStart_ = smoothSpeed_ = smoothDistance_ = clockDistance_ = 0;
  if (vehicle) vehicle->stopBoost();
  stuckTime_ = 0;
  stuckPushed_ = false;
  failedSearches_ = 0;
  switchRequested_ = false;
  reverseTime_ = -1.0f;
}

void AIVehicleController::onContactRemoved(const pp::RigidBody* partner, float impulsePerMass) {
  if (state_ == kStopped) return;
  // A requested switch waits for a contact or a landing and is made before the strength of the hit
  // is looked at, so even a light touch completes it.
  if (switchRequested_) applySwitch();
  std::uint64_t kind = 0;
  if (partner && game::physics::findBodyProperty(*partner, kObjectGameType, &kind) && kind == kSoftPartnerKind) return;
  // Weaker contacts leave the mode as it is. A harder one also restarts the delay of a car that is
  // already driving, which then gives no new input for a second.
  if (impulsePerMass < kReplayEndImpulse) return;
  switchToDrive(kHardHitDelay);
}

void AIVehicleController::onLanded(float) {
  if (switchRequested_) applySwitch();
}

// The car stands, its input neutral, until the wait is over.
void AIVehicleController::onRespawned() {
  if (state_ == kStopped) return;
  switchRequested_ = false;
  state_ = kWaiting;
  respawnWait_ = 0;
  resetInput();
}

// Ends a running replay and sends the cursors to the first entry. The first driving step then
// searches the whole path, so the car may be placed far from that entry.
void AIVehicleController::onPlacedAt(const math::Matrix44& transform) {
  switchToDrive(0.0f);
  if (vehicle) vehicle->setTransform(transform, true, true, true);
  Slot& s = slot();
  restartSlot(s);
}

void AIVehicleController::placeCar(const math::Matrix44& transform) {
  if (vehicle) vehicle->setTransform(transform, false, true, false);
}

// True means the car has been sent to respawn and the caller must end its step, as the frame it
// holds is out of date.
bool AIVehicleController::fallCheck(const math::Matrix44& frame) {
  if (frame.m[3][1] >= kFallHeight) return false;
  vehicle->respawn(0);
  return true;
}

// The count rises only on the first visit, since the flag is kept in the entry. The last visited
// entry with all wheels down is remembered in grounded.
void AIVehicleController::visit(Slot& s, ProfileNode* node) {
  if (!node) return;
  if (!node->value.visited) {
    node->value.visited = 1;
    ++s.visited;
  }
  if (node->value.allWheelsOnGround) s.grounded = node;
}

void AIVehicleController::update(float dt) {
  if (!vehicle || vehicle->controllerLocked() || entryCount() == 0 || state_ == kStopped) return;
  math::Matrix44 frame;
  computeVehicleFrame(vehicle, &frame);
  if (state_ != kWaiting && fallCheck(frame)) return;
  // A held car returns before the respawn wait is counted, so the wait stands still as long as it
  // is held.
  if (vehicle->heldByNpc) return;
  if (state_ == kWaiting) {
    respawnWait_ += dt;
    if (respawnWait_ >= kRespawnWait) resumeAfterRespawn();
    return;
  }
  if (followMode_ == kReplay)
    replayStep(dt);
  else
    driveStep(dt, frame);
  // The step may have moved the car, so the frame is taken again; updateTransform compares against
  // this position.
  computeVehicleFrame(vehicle, &frame);
  lastAt_ = row(frame, 3);
}

// From the sample nearest the car, back along the path to the first one
// with all wheels down more than 20 m of path behind it.
void AIVehicleController::resumeAfterRespawn() {
  respawnWait_ = 0;
  state_ = kRunning;
  // Called without a request pending, so every respawn moves on to the next enabled profile.
  applySwitch();
  Slot& s = slot();
  if (!s.profile || s.profile->entries.count() == 0) return;
  math::Matrix44 frame;
  computeVehicleFrame(vehicle, &frame);
  const V at = row(frame, 3);
  ProfileNode* nearest = nullptr;
  float best = std::numeric_limits<float>::max();
  for (ProfileNode* n = s.profile->entries.head(); n; n = n->next) {
    float d = length(sub(positionOf(n->value), at));
    if (d < best) best = d, nearest = n;
  }
  const float loop = loopLength(*s.profile);
  ProfileNode* chosen = nearest;
  ProfileNode* n = nearest;
  for (std::uint32_t k = 0; k < s.profile->entries.count(); ++k) {
    n = prevOf(*s.profile, n);
    float behind = nearest->value.distance - n->value.distance;
    // A negative difference means the walk has passed the start of the loop: from 10 back to 980
    // on a loop of 1000 is -970 + 1000 = 30. If no entry qualifies, the nearest one is used.
    if (behind < 0) behind += loop;
    if (n->value.allWheelsOnGround && behind > kRespawnLookBack) {
      chosen = n;
      break;
    }
  }
  s.search = s.target = chosen;
  if (orn::GameEventManager* hub = orn::GameEventManager::get()) hub->onVehicleRespawned(vehicle, true);
}

void AIVehicleController::updateTransform(float) {
  if (!vehicle || entryCount() == 0) return;
  math::Matrix44 frame;
  computeVehicleFrame(vehicle, &frame);
  const V at = row(frame, 3);
  // A car that has hardly moved since the recorded position gets its fall check here too; if it
  // has fallen, nothing more is written to it.
  if (length(sub(at, lastAt_)) < kStillDistance && state_ != kWaiting && state_ != kStopped && fallCheck(frame))
    return;
  lastAt_ = at;
  if (state_ == kRunning && followMode_ == kReplay && replayRunning_ && !vehicle->heldByNpc)
    vehicle->chassis()->setTransform(game::physics::toHkTransform(replayTarget_));
}

// Two positions run along the path: the clock's, which jumps with the samples, and a smoothed
// distance that follows it at a limited speed. The car is shown at the smoothed one, between the
// two entries around it.
void AIVehicleController::replayStep(float dt) {
  Slot& s = slot();
  const PathProfile& p = *s.profile;
  pp::RigidBody* body = vehicle->chassis();
  // The first step sets the car on the replay sample with its recorded velocities. The cursor then
  // moves one on, which sets up the rule that it stands one sample after the clock's.
  if (!replayRunning_) {
    const ProfileEntryEx& e = s.replay->value;
    placeCar(e.transform);
    body->setLinearVelocity(hk(e.linearVelocity));
    body->setAngularVelocity(hk(e.angularVelocity));
    pp::VehicleDriverInputStatus& in = vehicle->kit().driverStatus;
    in.positionX = 0;
    setDemandY(in, 0);
    s.pair = s.replay;
    s.pairStart = s.replay->value.distance;
    clockDistance_ = smoothDistance_ = s.replay->value.distance;
    s.replay = nextOf(p, s.replay);
    replayClock_ = sampleStart_ = 0;
    replayTarget_ = e.transform;
    replayRunning_ = true;
  }
  // The ramp rises by 0.01 a call whatever dt is, so from 0.5 it takes about 50 calls to reach
  // full speed.
  speedRamp_ = std::fabs(1.0f - speedRamp_) <= kRampStep ? 1.0f : approach(speedRamp_, 1.0f, kRampStep);
  const float factor = speedRamp_ * catchUpFactor_;
  replayClock_ += dt * factor;
  const float interval = p.sampleInterval > kEpsilon ? p.sampleInterval : PathProfile::kSampleInterval;
  // The clock's sample: the replay node is the sample after it.
  while (replayClock_ - sampleStart_ >= interval) {
    ProfileNode* passed = prevOf(p, s.replay);
    clockDistance_ += segmentLength(p, passed);
    sampleStart_ += interval;
    // The last sample has run out: the replay ends here and the driver steers by itself from the
    // next update, without delay.
    if (!passed->next) {
      restartSlot(s);
      switchToDrive(0.0f);
      return;
    }
    s.replay = nextOf(p, s.replay);
  }
  ProfileNode* sample = prevOf(p, s.replay);
  const float segment = segmentLength(p, sample);
  const float fraction = (replayClock_ - sampleStart_) * kPerSample;
  // Closes a share of the difference each step, a fifth at a dt of 0.02. The cap of 1 keeps a step
  // longer than 0.1 seconds from overshooting.
  smoothSpeed_ += (segment * kPerSample - smoothSpeed_) * std::min(1.0f, kReplaySpeedRate * dt);
  const float clockAt = clockDistance_ + fraction * segment;
  smoothDistance_ = approach(smoothDistance_, clockAt, smoothSpeed_ * factor * dt);
  // The pair around the smoothed distance, never past the clock's sample.
  while (s.pair != sample && smoothDistance_ >= s.pairStart + segmentLength(p, s.pair)) {
    s.pairStart += segmentLength(p, s.pair);
    s.pair = nextOf(p, s.pair);
  }
  ProfileNode* a = s.pair;
  ProfileNode* b = nextOf(p, a);
  const float pairLength = segmentLength(p, a);
  // Two samples in one place have no length to divide by, so the first one is taken as it is.
  float t = pairLength < kEpsilon ? 0.0f : std::clamp((smoothDistance_ - s.pairStart) / pairLength, 0.0f, 1.0f);
  visit(s, a);

  // When either sample boosts, the later one decides: it starts the boost if it has it and stops
  // it if not. When neither does, the boost is left alone.
  const bool boostA = a->value.boostActive != 0, boostB = b->value.boostActive != 0;
  if (boostA && boostB)
    vehicle->startBoost();
  else if (boostA)
    vehicle->stopBoost();
  else if (boostB)
    vehicle->startBoost();

  vehicle->kit().driverStatus.positionX = a->value.steering;
  body->setLinearVelocity(hk(scale(lerp(a->value.linearVelocity, b->value.linearVelocity, t), factor)));
  body->setAngularVelocity(hk(lerp(a->value.angularVelocity, b->value.angularVelocity, t)));
  // The transform is only stored here; updateTransform puts it on the chassis.
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      replayTarget_.m[r][c] = a->value.transform.m[r][c] + (b->value.transform.m[r][c] - a->value.transform.m[r][c]) * t;
}

// True when the car has been sent to respawn. A standing car is first pushed once, after
// stuckLimit_, and respawned after 10 seconds; moving again clears both stages.
bool AIVehicleController::stuckCheck(float dt, const V& at) {
  V moved = sub(at, stuckAt_);
  stuckAt_ = at;
  // The limit is per call, not per second: at a dt of 0.02 a car slower than 3.5 metres a second
  // counts as standing.
  if (dot(moved, moved) > kStuckDistanceSquared) {
    stuckTime_ = 0;
    stuckPushed_ = false;
    return false;
  }
  stuckTime_ += dt;
  if (stuckTime_ > stuckLimit_ && !stuckPushed_) {
    stuckPushed_ = true;
    push(true);
  }
  if (stuckTime_ <= kStuckRespawnTime) return false;
  stuckTime_ = 0;
  stuckPushed_ = false;
  vehicle->respawn(0);
  return true;
}

void AIVehicleController::driveStep(float dt, const math::Matrix44& start) {
  Slot& s = slot();
  math::Matrix44 frame = start;
  if (state_ == kNotStarted) {
    pp::VehicleDriverInputStatus& in = vehicle->kit().driverStatus;
    in.positionX = 0;
    setDemandY(in, 0);
    if (s.target) placeCar(s.target->value.transform);
    computeVehicleFrame(vehicle, &frame);
    // Gives up a pass after 90 entries that head the other way, where later searches may look
    // through the whole path.
    if (ProfileNode* first = lookAhead(frame, s.target, kLookAheadRadius, kStartRejections)) s.target = first;
    state_ = kRunning;
  }
  if (state_ != kRunning) return;
  runTime_ += dt;
  const V at = row(frame, 3);
  // Comes before the start delay and the jump test, so time spent waiting or in the air without
  // moving also counts as stuck.
  if (stuckCheck(dt, at)) return;
  if (runTime_ < startDelay_ || vehicle->isJumping()) return;

  pp::VehicleDriverInputStatus& in = vehicle->kit().driverStatus;
  // A positive value means the car is backing up. The clock starts at a random point up to 1 and
  // ends past 2, so backing lasts between one and two seconds; from 0.5 it lasts 1.5.
  if (reverseTime_ > 0) {
    reverseTime_ += dt;
    setDemandY(in, kReversePedal);
    in.positionX = 0;
    in.reverseButtonPressed = true;
    in.handbrakeButtonPressed = false;
    if (reverseTime_ > kReverseEnd) reverseTime_ = -1.0f;
    return;
  }

  const std::uint32_t count = entryCount();
  ProfileNode* nearest = nullptr;
  // Once under way the search stays within a twentieth of the entries each way, 20 of 400, which
  // keeps it from leaping to another part of the path that runs close by. Just after the start
  // delay the whole path is searched, as the car may be anywhere.
  if (runTime_ > startDelay_ + kEpsilon + dt) nearest = nearestEntry(at, s.search, count / kNearWindowDivisor);
  if (!nearest) nearest = nearestEntry(at, s.search, count);
  if (!nearest) return;
  s.search = nearest;
  visit(s, nearest);

  const V velocity = game::physics::toVector4(vehicle->chassis()->linearVelocity());
  // An entry counts as reached within 0.3 metres and only when the car moves the way it was
  // recorded. The step then ends, and the input of the step before stays in force.
  if (runTime_ >= kReachTime && s.target) {
    const ProfileEntryEx& t = s.target->value;
    if (length(sub(at, positionOf(t))) <= kReachDistance &&
        matches(unit(velocity), unit(t.linearVelocity), kDirectionTolerance)) {
      s.target = nextOf(*s.profile, s.target);
      return;
    }
  }

  if (ProfileNode* next = lookAhead(frame, s.search, kLookAheadRadius, count)) {
    s.target = next;
    failedSearches_ = 0;
    steerAndThrottle(frame, dt);
    return;
  }
  // Failures in a row escalate: back up, then a push backwards, then a respawn. One successful
  // look-ahead starts the count again.
  switch (++failedSearches_) {
    case 1:
      reverseTime_ = math::Random::nextFloat(math::Random::global(), kEpsilon, kReverseStartMost);
      break;
    case 2:
      push(false);
      break;
    default:
      failedSearches_ = 0;
      vehicle->respawn(0);
      break;
  }
}

// Looks up to n entries each way from the given one. The backward walk stops at the first entry
// while the forward walk wraps round, so n equal to the count covers the whole path.
ProfileNode* AIVehicleController::nearestEntry(const V& at, ProfileNode* from, std::uint32_t n) const {
  if (!from) return nullptr;
  const PathProfile& p = *slots_[current_].profile;
  ProfileNode* best = nullptr;
  float bestDistance = std::numeric_limits<float>::max();
  auto consider = [&](ProfileNode* node) {
    float d = length(sub(positionOf(node->value), at));
    if (d > 0 && d < bestDistance) bestDistance = d, best = node;
  };
  consider(from);
  ProfileNode* node = from;
  for (std::uint32_t k = 0; k < n && node->prev; ++k) consider(node = node->prev);
  node = from;
  for (std::uint32_t k = 0; k < n; ++k) consider(node = nextOf(p, node));
  return best;
}

// Each pass takes the nearest entry in front that lies beyond its radius, and the passes'
// candidates compete on who needs the least steering. Null means that no pass found a usable one.
ProfileNode* AIVehicleController::lookAhead(const math::Matrix44& frame, ProfileNode* from, float radius,
                                            std::uint32_t limit) const {
  if (!from) return nullptr;
  const PathProfile& p = *slots_[current_].profile;
  const V at = row(frame, 3);
  const V forward = unit(row(frame, 2));
  game::PhysicsWorld* world = game::PhysicsWorld::get();
  ProfileNode* best = nullptr;
  float bestAngle = std::numeric_limits<float>::max();
  for (int pass = 0; pass < 3; ++pass, radius *= 0.5f) {
    ProfileNode* candidate = nullptr;
    float nearest = std::numeric_limits<float>::max();
    std::uint32_t rejected = 0;
    ProfileNode* node = from;
    for (std::uint32_t k = 0; k < p.entries.count(); ++k, node = nextOf(p, node)) {
      const V where = positionOf(node->value);
      Side side = sideOf(frame, where, headingOf(node->value));
      if (side == Side::kOpposite) {
        // The limit holds for each pass separately, and a candidate found before it is reached
        // stays in the running.
        if (++rejected >= limit) break;
        continue;
      }
      float d = length(sub(where, at));
      if (side == Side::kInFront && d > radius && d < nearest) nearest = d, candidate = node;
    }
    if (!candidate) continue;
    if (world) {
      game::PhysicsRayHit hit;
      bool toCandidate = world->castRay(at, positionOf(candidate->value), hit, kRayFilter);
      bool ahead = world->castRay(at, add(at, scale(forward, nearest)), hit, kRayFilter);
      // One clear ray is enough: the candidate is dropped only if both the line to it and an
      // equally long line straight ahead are blocked.
      if (toCandidate && ahead) continue;
    }
    float angle = std::fabs(steeringTowards(frame, positionOf(candidate->value)));
    // The comparison is strict, so on equal angles the earlier pass, with the larger radius, wins.
    if (angle < bestAngle) bestAngle = angle, best = candidate;
  }
  return best;
}

// The sine of the flattened turn towards the target, positive to the right
// as the kit steers.
float AIVehicleController::steeringTowards(const math::Matrix44& frame, const V& target) const {
  // Height is taken out of both vectors, so a slope does not count as a turn. A target 30 degrees
  // to the right gives 0.5, and one at a right angle gives the limit of 0.95.
  V forward = row(frame, 2);
  V toward = sub(target, row(frame, 3));
  forward.y = 0;
  toward.y = 0;
  const V c = cross(unit(toward), unit(forward));
  const float size = std::min(length(c), kSteerLimit);
  return c.y < 0 ? -size : size;
}

void AIVehicleController::steerAndThrottle(const math::Matrix44& frame, float dt) {
  Slot& s = slot();
  const V at = row(frame, 3);
  const ProfileEntryEx& target = s.target->value;
  // At a dt of 0.019 or more the step covers the whole range from -0.95 to 0.95, so the rate holds
  // the wheel back only in shorter steps.
  lastSteer_ = approach(lastSteer_, steeringTowards(frame, positionOf(target)), kSteerRate * dt);

  const float segment = length(sub(positionOf(target), positionOf(prevOf(*s.profile, s.target)->value)));
  const float toTarget = length(sub(positionOf(target), at));

  const float speed = vehicle->kit().speedKmh() * kKmhToMs;
  // Comes before the catch-up factor, which is aimed at a target already multiplied by this one.
  trafficFactor_ = approach(trafficFactor_, trafficTarget(frame, speed, dt), kTrafficRate * dt);
  catchUpFactor_ = approach(catchUpFactor_, catchUpTarget() * trafficFactor_, kCatchUpRate * dt);

  const float o = catchUpFactor_ * curveSpeedOf(toTarget, segment, lastSteer_);
  float throttle = 0.0f;
  // Full throttle up to half the wanted speed, then falling evenly to none: at a wanted speed of
  // 20, a car doing 15 gets 1 - 5 / 10 = 0.5.
  if (speed >= o)
    throttle = 0.0f;
  else if (speed <= o * 0.5f)
    throttle = 1.0f;
  else
    throttle = 1.0f - (speed - o * 0.5f) / (o - o * 0.5f);
  applyDemand(throttle, lastSteer_, dt);
}

float AIVehicleController::trafficTarget(const math::Matrix44& frame, float speed, float dt) const {
  game::VehicleImporter* importer = game::VehicleImporter::get();
  if (!importer) return 1.0f;
  float closest = std::numeric_limits<float>::max();
  for (std::uint32_t i = 0; i < importer->count(); ++i) {
    game::Vehicle* other = importer->entry(i).vehicle;
    // Ghosts cannot be run into, so they do not slow the driver down.
    if (!other || other == vehicle || other->isGhost()) continue;
    math::Matrix44 theirs;
    computeVehicleFrame(other, &theirs);
    if (sideOf(frame, row(theirs, 3), unit(row(theirs, 2))) != Side::kInFront) continue;
    V d = sub(row(theirs, 3), row(frame, 3));
    closest = std::min(closest, dot(d, d));
  }
  if (closest == std::numeric_limits<float>::max()) return 1.0f;
  const float gap = std::max(closest - kSafetyGap, 0.01f);
  const float reach = speed * dt;
  // A standing car has a reach of 0 and leaves here, so the division below does not meet a zero.
  if (!(gap < reach)) return 1.0f;
  return std::clamp(gap / reach, kTrafficLeast, 1.0f);
}

float AIVehicleController::catchUpTarget() const {
  const AIVehicleControllerData& d = *data_;
  gs::GameStatImporter* stats = gs::GameStatImporter::get();
  if (d.catchUpMode != AIVehicleControllerData::kCatchUpOn || !stats) return d.speedFactor;
  const float lap = stats->getLapLength();
  const float race = static_cast<float>(stats->getNLaps()) * lap;
  const float driven = stats->getDrivenDistance(vehicle);
  game::Vehicle* player = game::ports::localPlayerVehicle(0);
  // Without a local player the lead is 0, as if the two were level.
  const float lead = player ? driven - stats->getDrivenDistance(player) : 0.0f;
  return catchUpFactorOf(d, race, driven, lead, lap);
}

// The pedal builds up over time while the steering is set at once. With a throttleRate of 2, half
// throttle and a dt of 0.02, the demand moves by 0.02 towards full throttle, which is -1.
void AIVehicleController::applyDemand(float throttle, float steering, float dt) {
  pp::VehicleDriverInputStatus& in = vehicle->kit().driverStatus;
  float y = demandY(in);
  if (throttle > kEpsilon)
    y -= data_->throttleRate * throttle * dt;
  else
    y -= data_->throttleRelease * y * dt;
  setDemandY(in, std::clamp(y, -1.0f, 1.0f));
  if (std::fabs(steering) <= kSteerDeadZone)
    in.positionX = std::clamp(in.positionX - data_->steerRelax * in.positionX * dt, -kSteerLimit, kSteerLimit);
  else
    in.positionX = steering;
  // Backing up leaves the reverse button pressed; the first steered step after it releases the
  // button here.
  in.reverseButtonPressed = false;
  in.handbrakeButtonPressed = false;
}

// Replaces the car's velocity instead of adding to it, so sideways drift and spare speed are lost,
// then makes it jump. A car in the air or held is left alone.
void AIVehicleController::push(bool forwards) {
  if (vehicle->isJumping() || vehicle->heldByNpc) return;
  pp::RigidBody* body = vehicle->chassis();
  math::Matrix44 frame;
  computeVehicleFrame(vehicle, &frame);
  body->setLinearVelocity(hk(scale(unit(row(frame, 2)), forwards ? kPushSpeed : -kPushSpeed)));
  body->activate();
  vehicle->jump();
}

}  // namespace car_path
