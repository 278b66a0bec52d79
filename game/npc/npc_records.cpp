/*
 * Hands the fields of an NPC parameter record, one by one, to a sei::USER as a name and an
 * address, so the visitor decides what is done with them. Each visit function wraps the visitor in
 * a small adapter that adds the size and count arguments fitting the record layout in the header.
 * The functions keep no state and reach the record only through the pointers they pass on. Beside
 * them stands one helper that sorts people by the first letters of their mesh name.
 */
#include "game/npc/npc_records.h"

#include "scene/records/user.h"

namespace game::npc {

namespace {

// The field kinds the records are made of.
struct Fields {
  // Borrowed for the length of one visit call and used without a null check, so a visitor must be
  // given.
  sei::USER* user;
  // Passes the full 32 bytes of the field, terminator included, which leaves room for 31
  // characters.
  void name(const char* n, char* field) const { user->visitText(n, field, kNameBytes, -1); }
  void f32(const char* n, float* field) const { user->visitFloat(n, field, -1); }
  // The array arrives as a bare pointer, so the compiler cannot check its length: it must hold
  // kCurvePoints floats, 48 bytes.
  void curve(const char* n, float* field) const {
    user->visitCurve(n, field, sizeof(float), kCurvePoints, sizeof(float));
  }
  // Goes in one call with the address of the count, so the visitor can deal with the slots and the
  // number in use together. The field must have all 8 slots of 32 bytes, 256 in total.
  void names(const char* n, Name32* field, std::int32_t* count) const {
    user->visitNameList(n, field, kNameBytes, 1, kNameListCapacity, count);
  }
};

}  // namespace

// Stops at the first mismatch, so a short name fails at its terminator before a byte behind it is
// read: "Ma" matches twice, then compares zero with 'n'. Only the beginning counts, so "Mannequin"
// passes and "woman" does not.
bool speaksWithMansVoice(const PeopleEIData& record) {
  const char* man = "man";
  for (int i = 0; i < 3; ++i) {
    char c = record.meshName[i];
    // Folds ASCII capitals by hand, independent of the locale: 'M' - 'A' is 12, and 'a' + 12 is
    // 'm'.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != man[i]) return false;
  }
  return true;
}

// The visiting order is not the memory order: walkSpeed lies at offset 32 but follows hitSpeed
// here, and fearRadius, last in memory, comes before chairMeshName. Addresses are taken by member,
// so the two may differ, but a visitor that depends on the sequence sees this one.
void DescrPeopleEIData::visit(sei::USER* user, PeopleEIData* r) {
  Fields v{user};
  v.name("meshName", r->meshName);
  v.f32("radius", &r->radius);
  v.f32("rotationSpeed", &r->rotationSpeed);
  v.name("throwBindNode", r->throwBindNode);
  v.f32("throwAngle", &r->throwAngle);
  v.f32("throwSpeed", &r->throwSpeed);
  v.f32("throwRadius", &r->throwRadius);
  v.f32("throwImpulse", &r->throwImpulse);
  v.f32("kickAngle", &r->kickAngle);
  v.f32("kickSpeed", &r->kickSpeed);
  v.f32("kickRadius", &r->kickRadius);
  v.f32("kickImpulse", &r->kickImpulse);
  v.f32("maximumVehicleYDist", &r->maximumVehicleYDist);
  v.f32("hitSpeed", &r->hitSpeed);
  v.f32("walkSpeed", &r->walkSpeed);
  v.f32("animationMixTime", &r->animationMixTime);
  v.f32("standTime", &r->standTime);
  v.f32("fearRadius", &r->fearRadius);
  v.name("chairMeshName", r->chairMeshName);
}

// Visits the name and nine floats in memory order and passes over the trailing unused bytes, so a
// visitor never receives them.
void DescrSeagullEIData::visit(sei::USER* user, SeagullEIData* r) {
  Fields v{user};
  v.name("meshName", r->meshName);
  v.f32("radius", &r->radius);
  v.f32("walkSpeed", &r->walkSpeed);
  v.f32("flySpeed", &r->flySpeed);
  v.f32("rotationSpeed", &r->rotationSpeed);
  v.f32("panicRadius", &r->panicRadius);
  v.f32("respawnRadius", &r->respawnRadius);
  v.f32("wanderingRadius", &r->wanderingRadius);
  v.f32("animationMixTime", &r->animationMixTime);
  v.f32("standTime", &r->standTime);
}

void DescrHidingCarEIData::visit(sei::USER* user, HidingCarEIData* r) {
  Fields v{user};
  v.name("meshName", r->meshName);
  v.name("clipName", r->clipName);
  v.f32("respawnRadius", &r->respawnRadius);
}

// The Y angle comes before the XZ angle, the reverse of both fishermen. All are floats, so a
// swapped pair would still compile.
void DescrDogEIData::visit(sei::USER* user, DogEIData* r) {
  Fields v{user};
  v.name("meshName", r->meshName);
  v.f32("radius", &r->radius);
  v.f32("walkSpeed", &r->walkSpeed);
  v.f32("runAwaySpeed", &r->runAwaySpeed);
  v.f32("barkRadius", &r->barkRadius);
  v.f32("barkSpeed", &r->barkSpeed);
  v.f32("rotationSpeed", &r->rotationSpeed);
  v.name("throwBindNode", r->throwBindNode);
  v.f32("throwAngleY", &r->throwAngleY);
  v.f32("throwAngleXZ", &r->throwAngleXZ);
  v.f32("throwSpeed", &r->throwSpeed);
  v.f32("throwRadius", &r->throwRadius);
  v.f32("throwImpulse", &r->throwImpulse);
  v.f32("maximumVehicleYDist", &r->maximumVehicleYDist);
  v.f32("hitSpeed", &r->hitSpeed);
  v.f32("fearTime", &r->fearTime);
  v.f32("animationMixTime", &r->animationMixTime);
  v.f32("standTime", &r->standTime);
}

void DescrFrogEIData::visit(sei::USER* user, FrogEIData* r) {
  Fields v{user};
  v.name("meshName", r->meshName);
  v.f32("radius", &r->radius);
  v.f32("rotationSpeed", &r->rotationSpeed);
  v.f32("minDistance", &r->minDistance);
  v.f32("maxDistance", &r->maxDistance);
  v.f32("jumpHeightKoef", &r->jumpHeightKoef);
  v.f32("maxJumpTargetNormalAngle", &r->maxJumpTargetNormalAngle);
  v.f32("maxHeightDiff", &r->maxHeightDiff);
  v.f32("scanRadius", &r->scanRadius);
  v.f32("panicRadius", &r->panicRadius);
  v.f32("wanderingRadius", &r->wanderingRadius);
  v.f32("extrusion", &r->extrusion);
  v.f32("animationMixTime", &r->animationMixTime);
  v.f32("standTime", &r->standTime);
  // The array decays to a pointer to its first point; the 12 unused bytes behind it are not
  // visited.
  v.curve("jumpSpline", r->jumpSpline);
}

void DescrStandingFishermanEIData::visit(sei::USER* user, StandingFishermanEIData* r) {
  Fields v{user};
  v.name("meshName", r->meshName);
  // Visited before the two times although it lies behind them in memory. The count travels with
  // the list and is not visited as a field of its own.
  v.names("fishingPointMarkerNames", r->fishingPointMarkerNames, &r->fishingPointMarkerNameCount);
  v.f32("walkTime", &r->walkTime);
  v.f32("fishingTime", &r->fishingTime);
  v.f32("walkSpeed", &r->walkSpeed);
  v.f32("radius", &r->radius);
  v.f32("rotationSpeed", &r->rotationSpeed);
  v.f32("kickAngleXZ", &r->kickAngleXZ);
  v.f32("kickAngleY", &r->kickAngleY);
  v.f32("kickSpeed", &r->kickSpeed);
  v.f32("kickRadius", &r->kickRadius);
  v.f32("kickImpulse", &r->kickImpulse);
  v.f32("maximumVehicleYDist", &r->maximumVehicleYDist);
  v.f32("hitSpeed", &r->hitSpeed);
  v.f32("animationMixTime", &r->animationMixTime);
  v.f32("standTime", &r->standTime);
}

void DescrSittingFishermanEIData::visit(sei::USER* user, SittingFishermanEIData* r) {
  Fields v{user};
  v.name("meshName", r->meshName);
  v.name("throwLBindNode", r->throwLBindNode);
  v.name("throwRBindNode", r->throwRBindNode);
  v.f32("throwAngleXZ", &r->throwAngleXZ);
  v.f32("throwAngleY", &r->throwAngleY);
  v.f32("throwSpeed", &r->throwSpeed);
  v.f32("throwRadius", &r->throwRadius);
  v.f32("throwImpulse", &r->throwImpulse);
  v.f32("maximumVehicleYDist", &r->maximumVehicleYDist);
  v.f32("hitSpeed", &r->hitSpeed);
  v.f32("fallSpeed", &r->fallSpeed);
  v.f32("respawnRadius", &r->respawnRadius);
  v.f32("animationMixTime", &r->animationMixTime);
}

}  // namespace game::npc
