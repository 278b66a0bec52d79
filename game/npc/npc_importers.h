#pragma once

#include <cstdint>
#include <cstring>
#include <new>

#include "core/cstl/singleton.h"
#include "game/environment/environment_importer.h"
#include "game/npc/dog.h"
#include "game/npc/frog.h"
#include "game/npc/hiding_car.h"
#include "game/npc/npc_records.h"
#include "game/npc/seagull.h"
#include "game/npc/sitting_fisherman.h"
#include "game/npc/sitting_npc.h"
#include "game/npc/standing_fisherman.h"
#include "game/npc/walking_npc.h"
#include "scene/records/obj_importer.h"

namespace game::npc {

// Every importer keeps at most this many records and this many live NPCs.
inline constexpr int kImporterSlots = 32;

// The importer of one kind's records: it keeps the level's records and the
// NPCs made from them, makes NPCs by record or by mesh name, and destroys
// every NPC of a record when the record is released, so that none outlives
// the record it reads. One exists from start-up to shutdown.
template <typename Importer, typename Descriptor, typename Kind>
class BaseNPCImporter : public cstl::Singleton<Importer>, public sei::HDL_IMPORT<Descriptor> {
 public:
  using Record = typename Descriptor::Record;

  // The kind as the importer makes it: listed in its importer's table from
  // construction to destruction (while the importer exists).
  class NPCAutoregisterInstance : public Kind {
   public:
    NPCAutoregisterInstance(const Record* record, const EnvironmentEntry* entry) : Kind(record, entry) {
      if (Importer* importer = Importer::get()) importer->enter(this);
    }
    ~NPCAutoregisterInstance() override {
      if (Importer* importer = Importer::get()) importer->leave(this);
    }
  };

  BaseNPCImporter() { clear(); }
  virtual ~BaseNPCImporter() { clear(); }
  BaseNPCImporter(const BaseNPCImporter&) = delete;
  BaseNPCImporter& operator=(const BaseNPCImporter&) = delete;

  // Into the first free slot; false when all are taken.
  bool OnDataImport(Record* record, void** = nullptr) override { return storeRecord(record); }
  // Destroys the record's NPCs in table order, then forgets the record.
  void OnRelease(Record* record) override {
    for (int i = 0; i < kImporterSlots; ++i) {
      Kind* npc = instances_[i];
      if (npc && npc->record() == record) {
        instances_[i] = nullptr;
        delete npc;
      }
    }
    for (int i = 0; i < kImporterSlots; ++i) {
      if (records_[i] == record) {
        records_[i] = nullptr;
        break;
      }
    }
  }
  void OnLevelUnload() override {}

  // A new listed NPC of the record over the environment data; null when
  // the table is full (it would outlive the record's release) or memory ran out.
  virtual Kind* createInstance(const Record* record, const EnvironmentEntry* entry) {
    if (freeInstanceSlot() < 0) return nullptr;
    return new (std::nothrow) NPCAutoregisterInstance(record, entry);
  }
  // Over the environment data of the record's mesh name; null without one.
  virtual Kind* createFromRecord(const Record* record) {
    EnvironmentImporter* environment = EnvironmentImporter::get();
    const EnvironmentEntry* entry = environment ? environment->findByName(record->meshName) : nullptr;
    return entry ? createInstance(record, entry) : nullptr;
  }

  // From the first record (slot order) whose mesh name is exactly name;
  // null without the importer or such a record.
  static Kind* createByName(const char* name) {
    Importer* importer = Importer::get();
    if (!importer || !name) return nullptr;
    for (const Record* record : importer->records_)
      if (record && std::strcmp(record->meshName, name) == 0) return importer->createFromRecord(record);
    return nullptr;
  }

  const Record* recordAt(int slot) const { return records_[slot]; }
  Kind* instanceAt(int slot) const { return instances_[slot]; }
  int liveCount() const {
    int n = 0;
    for (Kind* k : instances_) n += k != nullptr;
    return n;
  }

 protected:
  bool storeRecord(Record* record) {
    for (auto& slot : records_) {
      if (!slot) {
        slot = record;
        return true;
      }
    }
    return false;
  }
  bool hasFreeRecordSlot() const {
    for (const Record* r : records_)
      if (!r) return true;
    return false;
  }
  int freeInstanceSlot() const {
    for (int i = 0; i < kImporterSlots; ++i)
      if (!instances_[i]) return i;
    return -1;
  }

 private:
  void enter(Kind* npc) {
    int slot = freeInstanceSlot();
    if (slot >= 0) instances_[slot] = npc;
  }
  void leave(Kind* npc) {
    for (auto& slot : instances_) {
      if (slot == npc) {
        slot = nullptr;
        return;
      }
    }
  }
  void clear() {
    for (auto& r : records_) r = nullptr;
    for (auto& k : instances_) k = nullptr;
  }

  Kind* instances_[kImporterSlots];
  const Record* records_[kImporterSlots];
};

class SeagullImport : public BaseNPCImporter<SeagullImport, DescrSeagullEIData, Seagull> {};
class DogImport : public BaseNPCImporter<DogImport, DescrDogEIData, Dog> {};
class FrogImport : public BaseNPCImporter<FrogImport, DescrFrogEIData, Frog> {};
class StandingFishermanImport
    : public BaseNPCImporter<StandingFishermanImport, DescrStandingFishermanEIData, StandingFisherman> {};
class SittingFishermanImport
    : public BaseNPCImporter<SittingFishermanImport, DescrSittingFishermanEIData, SittingFisherman> {};

// Hiding cars come to life as their records arrive.
class HidingCarImport : public BaseNPCImporter<HidingCarImport, DescrHidingCarEIData, HidingCar> {
 public:
  // The record is stored and its car made; false when no car was made. A
  // full table makes no car: the record would not be kept, and its release
  // would never reach the car.
  bool OnDataImport(HidingCarEIData* record, void** = nullptr) override {
    if (!storeRecord(record)) return false;
    return createFromRecord(record) != nullptr;
  }
};

// The people's importer: walking and sitting people from the "NPC" records.
class PeopleNPCImport : public cstl::Singleton<PeopleNPCImport>, public sei::HDL_IMPORT<DescrPeopleEIData> {
 public:
  // What the importer holds of a person of either kind.
  class InstanceWrap {
   public:
    virtual ~InstanceWrap() = default;
    virtual const PeopleEIData* getDescription() const = 0;
  };

  template <typename Kind>
  class NPCAutoregisterInstance : public Kind, public InstanceWrap {
   public:
    NPCAutoregisterInstance(const PeopleEIData* record, const EnvironmentEntry* entry) : Kind(record, entry) {
      if (PeopleNPCImport* importer = PeopleNPCImport::get()) importer->enter(this);
    }
    ~NPCAutoregisterInstance() override {
      if (PeopleNPCImport* importer = PeopleNPCImport::get()) importer->leave(this);
    }
    const PeopleEIData* getDescription() const override { return Kind::record(); }
  };

  PeopleNPCImport() { clear(); }
  ~PeopleNPCImport() override { clear(); }
  PeopleNPCImport(const PeopleNPCImport&) = delete;
  PeopleNPCImport& operator=(const PeopleNPCImport&) = delete;

  bool OnDataImport(PeopleEIData* record, void** = nullptr) override;
  void OnRelease(PeopleEIData* record) override;
  void OnLevelUnload() override {}

  // A new listed person of that kind from the first record whose mesh name
  // is exactly name; null without the importer, such a record, its
  // environment data or a free slot.
  template <typename Kind>
  static Kind* createPerson(const char* name);

  const PeopleEIData* recordAt(int slot) const { return records_[slot]; }
  InstanceWrap* instanceAt(int slot) const { return instances_[slot]; }
  int liveCount() const;

 private:
  void enter(InstanceWrap* npc);
  void leave(InstanceWrap* npc);
  void clear();
  int freeInstanceSlot() const;

  InstanceWrap* instances_[kImporterSlots];
  const PeopleEIData* records_[kImporterSlots];
};

template <typename Kind>
Kind* PeopleNPCImport::createPerson(const char* name) {
  PeopleNPCImport* importer = get();
  if (!importer || !name) return nullptr;
  for (const PeopleEIData* record : importer->records_) {
    if (!record || std::strcmp(record->meshName, name) != 0) continue;
    EnvironmentImporter* environment = EnvironmentImporter::get();
    const EnvironmentEntry* entry = environment ? environment->findByName(record->meshName) : nullptr;
    if (!entry || importer->freeInstanceSlot() < 0) return nullptr;
    return new (std::nothrow) NPCAutoregisterInstance<Kind>(record, entry);
  }
  return nullptr;
}

// The script factories: a new NPC by mesh name, or null.
namespace DogFactory {
Dog* createByName(const char* name);
}
namespace FrogFactory {
Frog* createByName(const char* name);
}
namespace SeagullFactory {
Seagull* createByName(const char* name);
}
namespace StandingFishermanFactory {
StandingFisherman* createByName(const char* name);
}
namespace SittingFishermanFactory {
SittingFisherman* createByName(const char* name);
}
namespace WalkingNPCFactory {
WalkingNPC* createByName(const char* name);
}
namespace SittingNPCFactory {
SittingNPC* createByName(const char* name);
}

// The seven importers in their order (people, standing and sitting
// fishermen, seagull, dog, frog, hiding car), each made the handler of
// its record's described-object importer; false when one could not be made.
bool createNPCImporters();
// In the reverse order.
void destroyNPCImporters();

}  // namespace game::npc
