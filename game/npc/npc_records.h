/*
 * Fixes the binary layout of seven NPC parameter records and pairs each with a descriptor that
 * names its section, gives its version and reports its fields to a visitor. The records are plain
 * data without behaviour, and the descriptors add no data members. Static asserts tie sizes and
 * offsets to the stored form, so an edit that shifts an asserted field stops the build. A new or
 * moved field therefore has to be carried through the struct, its asserts and its visit function
 * together.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "scene/records/descr.h"

// The parameter records of the level's people and animals, as their scene
// sections carry them. They hold no pointers, so the layout in memory is the
// file's; every field is little-endian.
namespace game::npc {

// A zero-terminated name in a fixed field.
inline constexpr int kNameBytes = 32;
// At most this many names in a name list.
inline constexpr int kNameListCapacity = 8;
// Both the length of jumpSpline and the count given to the visitor. Its 48 bytes reach from offset
// 84 to 132 in the frog's record, so another value would break the layout asserts.
inline constexpr int kCurvePoints = 12;
using Name32 = char[kNameBytes];

// Three names take 96 bytes and sixteen floats 64, which makes 160 without padding. Names are 32
// bytes long, so the floats behind them stay aligned to four.
struct PeopleEIData {
  Name32 meshName;  // "man..." in any case speaks with the man's voice
  float walkSpeed;
  float radius;
  float rotationSpeed;
  Name32 throwBindNode;
  float throwAngle;
  float throwSpeed;
  float throwRadius;
  float throwImpulse;
  float kickAngle;
  float kickSpeed;
  float kickRadius;
  float kickImpulse;
  float maximumVehicleYDist;
  float hitSpeed;
  float animationMixTime;
  float standTime;
  // Names the separate environment object that a SittingNPC creates, moves along with itself and
  // deletes.
  Name32 chairMeshName;
  // A SittingNPC is frightened by a car strictly nearer than this, so at 0 no car frightens him.
  float fearRadius;
};

// A mesh name whose first three letters are "man" in any case speaks with
// the man's voice, any other with the woman's.
bool speaksWithMansVoice(const PeopleEIData& record);

struct SeagullEIData {
  Name32 meshName;
  float radius;
  float walkSpeed;
  float flySpeed;
  float rotationSpeed;
  // A car strictly nearer than this can make the gull take off, whoever drives it; respawnRadius
  // adds a second condition on the local players' cars.
  float panicRadius;
  // Used both ways: the nearest local car must be under it for a take-off, and over it, measured
  // from the gull and from its home, for the return.
  float respawnRadius;
  float wanderingRadius;
  float animationMixTime;
  // Counted down by the frame time while the gull idles, and set afresh at each return to idle.
  float standTime;
  // Fills the 68 bytes of fields up to the 80 the record takes in the file, so it must stay
  // although no field is visited here.
  std::uint8_t unused[12];
};

struct HidingCarEIData {
  Name32 meshName;
  Name32 clipName;
  float respawnRadius;
  std::uint8_t unused[12];
};

// Two names and sixteen floats, 64 bytes each, come to 128, so this record has no tail to fill.
struct DogEIData {
  Name32 meshName;
  float radius;
  float walkSpeed;
  float runAwaySpeed;
  float barkRadius;
  float barkSpeed;
  float rotationSpeed;
  Name32 throwBindNode;
  float throwAngleY;
  float throwAngleXZ;
  float throwSpeed;
  float throwRadius;
  float throwImpulse;
  float maximumVehicleYDist;
  float hitSpeed;
  float fearTime;
  float animationMixTime;
  float standTime;
};

// The name and thirteen floats end at 84, the curve at 132, and 12 more bytes make 144.
struct FrogEIData {
  Name32 meshName;
  float radius;
  float rotationSpeed;
  float minDistance;
  float maxDistance;
  float jumpHeightKoef;
  float maxJumpTargetNormalAngle;
  float maxHeightDiff;
  float scanRadius;
  float panicRadius;
  float wanderingRadius;
  float extrusion;
  float animationMixTime;
  float standTime;
  // The travelled fraction of a jump at 12 evenly spaced time fractions.
  float jumpSpline[kCurvePoints];
  std::uint8_t unused[12];
};

struct StandingFishermanEIData {
  Name32 meshName;
  float walkTime;
  float fishingTime;
  // All eight slots take up space whether used or not: 256 bytes, from offset 40 to 296, where the
  // count follows.
  Name32 fishingPointMarkerNames[kNameListCapacity];
  // Must lie between 0 and kNameListCapacity wherever it bounds a walk over the names above.
  std::int32_t fishingPointMarkerNameCount;
  float walkSpeed;
  float radius;
  float rotationSpeed;
  float kickAngleXZ;
  float kickAngleY;
  float kickSpeed;
  float kickRadius;
  float kickImpulse;
  float maximumVehicleYDist;
  float hitSpeed;
  float animationMixTime;
  float standTime;
  std::uint8_t unused[4];
};

struct SittingFishermanEIData {
  Name32 meshName;
  Name32 throwLBindNode;
  Name32 throwRBindNode;
  float throwAngleXZ;  // left positive, right negative
  float throwAngleY;
  // For the sitting fisherman this is the speed a car must stay below to be grabbed, not the speed
  // it is thrown with; the push comes from throwImpulse.
  float throwSpeed;
  float throwRadius;
  float throwImpulse;
  float maximumVehicleYDist;
  float hitSpeed;
  // Decides between stagger and fall once a hit has been reported; hitSpeed goes to Hittable
  // instead.
  float fallSpeed;
  // After a fall the fisherman stays hidden until the nearest car found is farther away than this.
  float respawnRadius;
  float animationMixTime;
  std::uint8_t unused[8];
};

// These hold the layout to the file. A float put in before throwBindNode, for example, would move
// it from 44 to 48 and fail here instead of shifting every later value on loading.
static_assert(sizeof(PeopleEIData) == 160 && offsetof(PeopleEIData, walkSpeed) == 32 &&
              offsetof(PeopleEIData, throwBindNode) == 44 && offsetof(PeopleEIData, throwAngle) == 76 &&
              offsetof(PeopleEIData, kickImpulse) == 104 && offsetof(PeopleEIData, standTime) == 120 &&
              offsetof(PeopleEIData, chairMeshName) == 124 && offsetof(PeopleEIData, fearRadius) == 156);
static_assert(sizeof(SeagullEIData) == 80 && offsetof(SeagullEIData, radius) == 32 &&
              offsetof(SeagullEIData, standTime) == 64 && offsetof(SeagullEIData, unused) == 68);
static_assert(sizeof(HidingCarEIData) == 80 && offsetof(HidingCarEIData, clipName) == 32 &&
              offsetof(HidingCarEIData, respawnRadius) == 64 && offsetof(HidingCarEIData, unused) == 68);
static_assert(sizeof(DogEIData) == 128 && offsetof(DogEIData, radius) == 32 &&
              offsetof(DogEIData, rotationSpeed) == 52 && offsetof(DogEIData, throwBindNode) == 56 &&
              offsetof(DogEIData, throwAngleY) == 88 && offsetof(DogEIData, hitSpeed) == 112 &&
              offsetof(DogEIData, standTime) == 124);
static_assert(sizeof(FrogEIData) == 144 && offsetof(FrogEIData, radius) == 32 &&
              offsetof(FrogEIData, standTime) == 80 && offsetof(FrogEIData, jumpSpline) == 84 &&
              offsetof(FrogEIData, unused) == 132);
static_assert(sizeof(StandingFishermanEIData) == 352 && offsetof(StandingFishermanEIData, walkTime) == 32 &&
              offsetof(StandingFishermanEIData, fishingPointMarkerNames) == 40 &&
              offsetof(StandingFishermanEIData, fishingPointMarkerNameCount) == 296 &&
              offsetof(StandingFishermanEIData, walkSpeed) == 300 && offsetof(StandingFishermanEIData, radius) == 304 &&
              offsetof(StandingFishermanEIData, standTime) == 344 && offsetof(StandingFishermanEIData, unused) == 348);
static_assert(sizeof(SittingFishermanEIData) == 144 && offsetof(SittingFishermanEIData, throwLBindNode) == 32 &&
              offsetof(SittingFishermanEIData, throwRBindNode) == 64 &&
              offsetof(SittingFishermanEIData, throwAngleXZ) == 96 &&
              offsetof(SittingFishermanEIData, animationMixTime) == 132 &&
              offsetof(SittingFishermanEIData, unused) == 136);

// The descriptors: each record's section type, layout version and fields.
class DescrPeopleEIData : public sei::DESCR<PeopleEIData> {
 public:
  // Kept as a static constant so it can be read without an object; version() returns the same
  // number through the base class.
  static constexpr std::uint32_t kVersion = 10;
  // The section type, which need not resemble the struct's name: PeopleEIData goes by "NPC". It is
  // a literal, so the pointer stays valid throughout.
  const char* name() const override { return "NPC"; }
  std::uint32_t version() const override { return kVersion; }
  // The record is not const because the visitor gets writable addresses into it.
  void visit(sei::USER* user, PeopleEIData* record) override;
};

class DescrSeagullEIData : public sei::DESCR<SeagullEIData> {
 public:
  static constexpr std::uint32_t kVersion = 4;
  const char* name() const override { return "Seagull"; }
  std::uint32_t version() const override { return kVersion; }
  void visit(sei::USER* user, SeagullEIData* record) override;
};

class DescrHidingCarEIData : public sei::DESCR<HidingCarEIData> {
 public:
  static constexpr std::uint32_t kVersion = 0;
  const char* name() const override { return "HidingCar"; }
  std::uint32_t version() const override { return kVersion; }
  void visit(sei::USER* user, HidingCarEIData* record) override;
};

class DescrDogEIData : public sei::DESCR<DogEIData> {
 public:
  static constexpr std::uint32_t kVersion = 3;
  const char* name() const override { return "Dog"; }
  std::uint32_t version() const override { return kVersion; }
  void visit(sei::USER* user, DogEIData* record) override;
};

class DescrFrogEIData : public sei::DESCR<FrogEIData> {
 public:
  static constexpr std::uint32_t kVersion = 6;
  const char* name() const override { return "Frog"; }
  std::uint32_t version() const override { return kVersion; }
  void visit(sei::USER* user, FrogEIData* record) override;
};

class DescrStandingFishermanEIData : public sei::DESCR<StandingFishermanEIData> {
 public:
  static constexpr std::uint32_t kVersion = 3;
  const char* name() const override { return "StandingFisherman"; }
  std::uint32_t version() const override { return kVersion; }
  void visit(sei::USER* user, StandingFishermanEIData* record) override;
};

class DescrSittingFishermanEIData : public sei::DESCR<SittingFishermanEIData> {
 public:
  static constexpr std::uint32_t kVersion = 1;
  const char* name() const override { return "SittingFisherman"; }
  std::uint32_t version() const override { return kVersion; }
  void visit(sei::USER* user, SittingFishermanEIData* record) override;
};

}  // namespace game::npc
