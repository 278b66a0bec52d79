/*
 * Moves one block between memory and a remote file, with a pending flag for each direction. save()
 * just raises its flag; load() reads at once when logged on and raises its flag otherwise. OnTimer
 * lowers a flag, does the work and reports it. loadNow polls from the calling thread through
 * isSaveLoadComplete, which neither lowers flags nor reports, so that stays with OnTimer. The
 * scripts reach the block through the memory-block registry, where it is listed while this object
 * lives.
 */
#include "online/game/saver_loader.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "app/orn/game_event_manager.h"
#include "core/mem/allocation.h"
#include "core/mem/code_address.h"
#include "core/thread/sleep.h"
#include "platform/service/service.h"
#include "script/lua/wrap/memory_blocks.h"

namespace game {

SaverLoader::SaverLoader(mem::PoolRef pool, ornp::HDL_TIMER_COLLECTION* timers)
    : ornp::HDL_TIMER(kTimerOrder, timers), pool_(pool ? std::move(pool) : mem::getSystemDefaultPool()) {
  // Added first, because lockMemory looks the block up by this name.
  storage_.addEntry(kFileName, nullptr, kBlockSize, true, saveload::SaveDataStorage::kEveryKey, true);
  if (void* block = lockMemory()) lua::wrap::registerMemoryBlock(block, kBlockSize);
}

SaverLoader::~SaverLoader() {
  // The body runs before storage_ is destroyed, so the block can still be found here.
  if (void* block = lockMemory()) lua::wrap::unregisterMemoryBlock(block);
}

void* SaverLoader::lockMemory() { return saveload::SaveDataStorage::getCurrentBuffer(storage_.findEntry(kFileName)); }

void SaverLoader::clear() {
  if (void* block = lockMemory()) std::memset(block, 0, kBlockSize);
}

bool SaverLoader::save(const char*, const char*, const char*, bool) {
  savePending_ = true;
  return true;
}

bool SaverLoader::load() {
  if (!service::loggedOn()) {
    loadPending_ = true;
    return true;
  }
  if (!service::fileExists(kFileName)) {
    reportLoad(false);
    return false;
  }
  // From here the call returns true even if the read fails; the report and lastLoadOk_ carry the
  // outcome.
  bool read = readFromCloud();
  reportLoad(read && storage_.isValid(kActiveKey));
  return true;
}

bool SaverLoader::loadNow(std::uint32_t limitMs) {
  if (!load()) return false;
  // A load done inside the call leaves nothing to wait for.
  if (!loadPending_) return lastLoadOk_;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  for (;;) {
    if (isSaveLoadComplete()) return storage_.isValid(kActiveKey);
    // Rounded up: a truncated remainder would give up before the limit.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    // With a limit of 1200 ms the sleeps are about 500, 500 and 200 ms, and one last try follows.
    thread::sleepMs(static_cast<std::uint32_t>(std::min<std::int64_t>(left.count(), kLoadPollMs)));
  }
}

bool SaverLoader::isSaveLoadComplete() {
  return (loadPending_ && readFromCloud()) || (savePending_ && writeToCloud());
}

bool SaverLoader::readFromCloud() {
  void* block = lockMemory();
  if (!block || !service::loggedOn()) return false;
  if (!service::fileExists(kFileName)) return true;
  // Read aside first: a short or failed read leaves the block as it was.
  void* scratch = mem::allocateArray(kBlockSize, mem::kPool, mem::ownCodeAddress(), pool_);
  if (!scratch) return false;
  bool whole = service::fileRead(kFileName, scratch, kBlockSize) == static_cast<std::int32_t>(kBlockSize);
  if (whole) std::memcpy(block, scratch, kBlockSize);
  mem::deallocate(scratch, pool_, mem::ownCodeAddress(), mem::kKindArray);
  return whole;
}

bool SaverLoader::writeToCloud() {
  void* block = lockMemory();
  if (!block || !service::loggedOn()) return false;
  return service::fileWrite(kFileName, block, kBlockSize);
}

void SaverLoader::OnTimer(float) {
  // While the user is logged off both wait; a failed read or write is reported, not retried.
  if (loadPending_ && service::loggedOn()) {
    loadPending_ = false;
    bool read = readFromCloud();
    reportLoad(read && storage_.isValid(kActiveKey));
  }
  if (savePending_ && service::loggedOn()) {
    // Lowered before the report, so a save requested from inside it stays pending for a later
    // step.
    savePending_ = false;
    bool written = writeToCloud();
    reportSave(written && storage_.isValid(kActiveKey));
  }
}

void SaverLoader::reportLoad(bool ok) {
  // Stored even when there is no hub, since loadNow returns it.
  lastLoadOk_ = ok;
  if (orn::GameEventManager* hub = orn::GameEventManager::get()) hub->onDataLoadingFinished(ok);
}

void SaverLoader::reportSave(bool ok) {
  if (orn::GameEventManager* hub = orn::GameEventManager::get()) hub->onDataSavingFinished(ok);
}

}  // namespace game
