/*
 * Runs scene files through a fixed array of slots, each with a loader of its own. A request only
 * starts a load or unload; step() then asks the loader how far it is, turns the answer into the
 * slot's next state and raises the matching script event. update() steps every slot and announces
 * the end of the round in the pass that settles the last working one, unless unloadAll() asked for
 * silence. loadNow() drives the same step() in a loop on a single slot, outside update(), so it
 * announces no round itself.
 */
#include "game/loading/common_data_loader.h"

#include <cstring>
#include <new>

#include "app/orn/game_event_manager.h"
#include "core/cstl/strings.h"
#include "core/mem/allocation.h"
#include "game/gs/game_stat_importer.h"
#include "game/level/level.h"
#include "game/loading/load_state.h"
#include "game/ports/occlusion.h"
#include "gfx/vfx/effects_holder_manager.h"
#include "scene/sbf_loader_fast.h"

namespace game {

namespace {

// Each slot's loader handle.
constexpr std::uint32_t kLoaderCreationValue = 0;
constexpr std::uint8_t kLoaderFlagByte = 1;

orn::GameEventManager* hub() { return orn::GameEventManager::get(); }

}  // namespace

CommonDataLoader::CommonDataLoader() {
  for (Slot& slot : slots_) {
    slot.state = load_state::kIdle;
    slot.name[0] = '\0';
    void* block = mem::allocate(sizeof(sbf2::SBF_LOADER_FAST), mem::kPool, mem::ownCodeAddress(),
                                mem::getSystemDefaultPool(), alignof(sbf2::SBF_LOADER_FAST));
    // A failed allocation leaves the slot without a loader; start() then answers with an error
    // instead of loading.
    slot.loader = block ? new (block) sbf2::SBF_LOADER_FAST(kLoaderCreationValue, kLoaderFlagByte) : nullptr;
  }
}

CommonDataLoader::~CommonDataLoader() {
  for (int i = kSlotCount; i-- > 0;)
    mem::deleteFromPool(slots_[i].loader, mem::getSystemDefaultPool(), mem::ownCodeAddress());
}

bool CommonDataLoader::isIdle() const {
  for (const Slot& slot : slots_)
    if (!load_state::isSettled(slot.state)) return false;
  return true;
}

bool CommonDataLoader::isProcessing() const {
  for (const Slot& slot : slots_)
    if (load_state::isWorking(slot.state)) return true;
  return false;
}

int CommonDataLoader::freeSlot() const {
  // Failed slots count as free, so errors do not use up the array. The lowest index wins: with
  // slot 0 loaded, 1 failed and 2 idle, the answer is 1.
  for (int i = 0; i < kSlotCount; ++i)
    if (slots_[i].state == load_state::kIdle || slots_[i].state == load_state::kError) return i;
  return -1;
}

// Only an answer that the load is on its way makes the slot loading: a
// refusal of any kind (no memory, no loader) would otherwise settle as a
// load that succeeded.
bool CommonDataLoader::start(Slot& slot, const char* name) {
  std::int32_t answer = slot.loader && name ? slot.loader->LoadPrimarySBF(name) : sbf2::SBF_RC_FAIL;
  bool started = answer == sbf2::SBF_RC_SUCCESS || answer == sbf2::SBF_RC_IN_PROGRESS || answer == sbf2::SBF_RC_PENDING;
  slot.state = started ? load_state::kLoading : load_state::kError;
  // A refused load also wipes the name that an earlier failed load may have left in the slot.
  cstl::copyStringBounded(slot.name, started ? name : "", sizeof slot.name);
  return started;
}

void CommonDataLoader::load(const char* name) {
  int i = freeSlot();
  if (i >= 0) start(slots_[i], name);
}

bool CommonDataLoader::loadNow(const char* name) {
  int i = freeSlot();
  if (i < 0) return false;
  Slot& slot = slots_[i];
  if (!start(slot, name)) return false;
  // Every step either progresses the load or ends it in an error.
  while (slot.state == load_state::kLoading) step(slot);
  return slot.state == load_state::kLoaded;
}

void CommonDataLoader::unload(const char* name) {
  if (!name) return;
  for (Slot& slot : slots_) {
    // A slot that is still loading is passed over, so unloading a file before its load has ended
    // does nothing.
    if (slot.state != load_state::kLoaded) continue;
    const char* primary = slot.loader->GetPrimarySBFName();
    if (!primary || std::strcmp(primary, name) != 0) continue;
    slot.loader->UnloadPrimarySBF();
    slot.state = load_state::kUnloading;
    return;
  }
}

void CommonDataLoader::unloadAll() {
  // The level, statistics, effects and occlusion are dealt with before the first file starts to
  // unload.
  if (Level* level = Level::get()) {
    level->reset(false);
    level->setRunning(false);
  }
  if (gs::GameStatImporter* stats = gs::GameStatImporter::get()) stats->setActive(false);
  if (vfx::EffectsHolderManager::exists()) vfx::resetEffectsHolders();
  if (ports::Occlusion* occlusion = ports::occlusion()) occlusion->destroyAllObjectInstances();
  skipNotify_ = true;
  for (Slot& slot : slots_) {
    if (slot.state != load_state::kLoaded) continue;
    slot.loader->UnloadPrimarySBF();
    slot.state = load_state::kUnloading;
  }
}

const char* CommonDataLoader::nameOf(const Slot& slot) {
  // The loader's own name comes first; the slot's copy serves the unload event, when the loader
  // may have none left.
  const char* primary = slot.loader ? slot.loader->GetPrimarySBFName() : nullptr;
  return primary ? primary : slot.name;
}

void CommonDataLoader::step(Slot& slot) {
  // A missing loader counts as a failure, and a failure never asks for a step, so ProcessYield
  // below has a loader to run on.
  std::int32_t answer = slot.loader ? slot.loader->IsLoaderIdle() : sbf2::SBF_RC_FAIL;
  std::uint32_t before = slot.state;
  load_state::Transition next = load_state::afterIdleAnswer(before, answer);
  if (next.step) {
    slot.loader->ProcessYield(load_state::kStepBudgetMs);
    return;
  }
  // Keeps events to real changes: a loaded slot that is stepped again gets success, stays loaded
  // and raises nothing.
  if (next.state == before) return;
  slot.state = next.state;
  if (next.state == load_state::kLoaded) {
    if (orn::GameEventManager* events = hub()) events->onCommonDataLoaded(nameOf(slot));
  } else if (next.state == load_state::kIdle) {
    // The event must go out before the name is cleared, since nameOf() may return a pointer into
    // that very buffer.
    if (orn::GameEventManager* events = hub()) events->onCommonDataUnloaded(nameOf(slot));
    slot.name[0] = '\0';
  }
}

void CommonDataLoader::update(float) {
  // This early return makes the announcement happen once per round: later updates find everything
  // settled and never reach announce().
  if (isIdle()) return;
  for (Slot& slot : slots_) step(slot);
  if (!isIdle()) return;
  if (skipNotify_) {
    skipNotify_ = false;
    return;
  }
  announce();
}

void CommonDataLoader::announce() {
  // The order can be seen from outside: a script handler of the finished event finds the level
  // running, but the statistics not yet switched on by this round.
  if (Level* level = Level::get()) {
    level->setRunning(true);
    level->onCommonDataReady();
  }
  if (orn::GameEventManager* events = hub()) events->onCommonDataProcessingFinished();
  if (gs::GameStatImporter* stats = gs::GameStatImporter::get()) {
    stats->setActive(true);
    stats->update(0.0f, true);
  }
  if (ports::Occlusion* occlusion = ports::occlusion()) occlusion->loadingFinished();
}

bool CommonDataLoader::isLoadedOrLoading(const char* name) const {
  if (!name) return false;
  for (const Slot& slot : slots_) {
    const char* primary = slot.loader ? slot.loader->GetPrimarySBFName() : nullptr;
    if (primary && std::strcmp(primary, name) == 0)
      return slot.state == load_state::kLoading || slot.state == load_state::kLoaded;
  }
  return false;
}

}  // namespace game
