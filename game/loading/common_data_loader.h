#pragma once

#include <cstdint>

#include "core/cstl/singleton.h"

namespace sbf2 {
class SBF_LOADER_FAST;
}

namespace game {

// Loads and unloads the scene files that the scripts share between levels
// and menus (the cars of a race), in the background of the level loader,
// which waits while any of them is working. When a round of loads settles it
// marks the level running and tells the level, the scripts, the race
// statistics and the occlusion that the common data is ready. Main thread only.
class CommonDataLoader : public cstl::Singleton<CommonDataLoader> {
 public:
  static constexpr int kSlotCount = 64;
  static constexpr std::uint32_t kNameCapacity = 256;

  CommonDataLoader();
  ~CommonDataLoader();
  CommonDataLoader(const CommonDataLoader&) = delete;
  CommonDataLoader& operator=(const CommonDataLoader&) = delete;

  // Every slot settled.
  bool isIdle() const;
  // Some slot working.
  bool isProcessing() const;
  // Starts the file in the first idle or failed slot; dropped when there is none.
  void load(const char* name);
  // The same, then steps the slot until its load ends: true when it ended loaded.
  bool loadNow(const char* name);
  // The first loaded slot of exactly that name starts unloading.
  void unload(const char* name);
  // The level back to its unloaded state, then every loaded slot unloads;
  // the end of this round is not announced.
  void unloadAll();
  // One step of every slot, and the announcement when the round has settled.
  void update(float dt);
  // Whether the first slot of that primary file is loading or loaded.
  bool isLoadedOrLoading(const char* name) const;

  std::uint32_t slotState(int slot) const { return slots_[slot].state; }

 private:
  struct Slot {
    std::uint32_t state;
    sbf2::SBF_LOADER_FAST* loader;
    // The loader forgets its file once unloaded; the event still names it.
    char name[kNameCapacity];
  };

  int freeSlot() const;
  bool start(Slot& slot, const char* name);
  void step(Slot& slot);
  void announce();
  static const char* nameOf(const Slot& slot);

  Slot slots_[kSlotCount];
  bool skipNotify_ = false;
};

}  // namespace game
