/*
 * Keeps the table of people and their records, and starts and stops all the NPC importers. People
 * list themselves through enter() when constructed and leave() when destroyed, while OnRelease()
 * destroys those still reading a record that is going away. The factories forward script requests
 * by mesh name to the importer of the kind.
 */
#include "game/npc/npc_importers.h"

namespace game::npc {

bool PeopleNPCImport::OnDataImport(PeopleEIData* record, void**) {
  for (auto& slot : records_) {
    if (!slot) {
      slot = record;
      return true;
    }
  }
  return false;
}

void PeopleNPCImport::OnRelease(PeopleEIData* record) {
  for (auto& slot : instances_) {
    InstanceWrap* npc = slot;
    if (npc && npc->getDescription() == record) {
      // Emptied before the delete, because the person's destructor calls leave(), which then finds
      // nothing to clear. The loop goes on after a match, as several people can be made from one
      // record.
      slot = nullptr;
      delete npc;
    }
  }
  for (auto& slot : records_) {
    if (slot == record) {
      slot = nullptr;
      break;
    }
  }
}

int PeopleNPCImport::liveCount() const {
  int n = 0;
  for (InstanceWrap* w : instances_) n += w != nullptr;
  return n;
}

int PeopleNPCImport::freeInstanceSlot() const {
  for (int i = 0; i < kImporterSlots; ++i)
    if (!instances_[i]) return i;
  return -1;
}

void PeopleNPCImport::enter(InstanceWrap* npc) {
  int slot = freeInstanceSlot();
  // A full table drops the person silently, and OnRelease() would then never reach it;
  // createPerson() therefore checks for a free slot before constructing one.
  if (slot >= 0) instances_[slot] = npc;
}

void PeopleNPCImport::leave(InstanceWrap* npc) {
  for (auto& slot : instances_) {
    if (slot == npc) {
      slot = nullptr;
      return;
    }
  }
}

void PeopleNPCImport::clear() {
  // Only forgets the pointers and destroys nobody. The constructor needs it because the arrays
  // have no initialisers.
  for (auto& r : records_) r = nullptr;
  for (auto& w : instances_) w = nullptr;
}

Dog* DogFactory::createByName(const char* name) { return DogImport::createByName(name); }
Frog* FrogFactory::createByName(const char* name) { return FrogImport::createByName(name); }
Seagull* SeagullFactory::createByName(const char* name) { return SeagullImport::createByName(name); }
StandingFisherman* StandingFishermanFactory::createByName(const char* name) {
  return StandingFishermanImport::createByName(name);
}
SittingFisherman* SittingFishermanFactory::createByName(const char* name) {
  return SittingFishermanImport::createByName(name);
}
// Both kinds search the same people records, so the factory called, not the record, decides
// whether the person walks or sits.
WalkingNPC* WalkingNPCFactory::createByName(const char* name) { return PeopleNPCImport::createPerson<WalkingNPC>(name); }
SittingNPC* SittingNPCFactory::createByName(const char* name) { return PeopleNPCImport::createPerson<SittingNPC>(name); }

bool createNPCImporters() {
  bool ok = PeopleNPCImport::create();
  // create() stands left of && so that it runs even after an earlier failure: if the people's
  // importer fails, the other six are still attempted and the result stays false.
  ok = StandingFishermanImport::create() && ok;
  ok = SittingFishermanImport::create() && ok;
  ok = SeagullImport::create() && ok;
  ok = DogImport::create() && ok;
  ok = FrogImport::create() && ok;
  ok = HidingCarImport::create() && ok;
  return ok;
}

void destroyNPCImporters() {
  HidingCarImport::destroy();
  FrogImport::destroy();
  DogImport::destroy();
  SeagullImport::destroy();
  SittingFishermanImport::destroy();
  StandingFishermanImport::destroy();
  PeopleNPCImport::destroy();
}

}  // namespace game::npc
