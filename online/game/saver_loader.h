#pragma once

#include <cstdint>

#include "app/ornp/hdl_timer.h"
#include "core/cstl/singleton.h"
#include "core/mem/pool.h"
#include "online/saveload/save_data_storage.h"

namespace game {

// The game's progress: one 64 KiB block the scripts lay out themselves, kept
// as "MainData.dat" in the game service's remote storage. Loads and saves
// that cannot run yet (the user logged off) wait for a timer step; each ends
// with onDataLoadingFinished or onDataSavingFinished on the game-event hub,
// false when the block is damaged or the read or write failed.
class SaverLoader : public ornp::HDL_TIMER, public cstl::Singleton<SaverLoader> {
 public:
  static constexpr std::uint32_t kTimerOrder = 500;
  static constexpr std::uint32_t kBlockSize = 65536;
  static constexpr char kFileName[] = "MainData.dat";
  // The pool its creator gives it.
  static constexpr char kPoolName[] = "game-save/load-System";
  static constexpr std::int32_t kActiveKey = 2;
  static constexpr std::int32_t kStorageValue = 1;
  // loadNow asks every kLoadPollMs and gives up after kLoadWaitLimitMs.
  static constexpr std::uint32_t kLoadPollMs = 500;
  static constexpr std::uint32_t kLoadWaitLimitMs = 10000;

  explicit SaverLoader(mem::PoolRef pool, ornp::HDL_TIMER_COLLECTION* timers = ornp::getTimerCollection());
  ~SaverLoader() override;

  // Written at the next timer step; the texts and the flag are not used.
  bool save(const char* title, const char* subtitle, const char* detail, bool flag);
  // Reports at once when the file can be read now; false when there is no file.
  bool load();
  // Waits at most limitMs for a load the call could not finish; the block's
  // validity, false when the wait ran out or the read failed.
  bool loadNow(std::uint32_t limitMs = kLoadWaitLimitMs);
  // Runs the pending read or write once more; false when nothing is pending.
  bool isSaveLoadComplete();
  bool isSaveDataOwnedByOtherUser() const { return false; }

  void* lockMemory();
  void unlockMemory() {}
  void reset() {}
  std::uint32_t size() const { return kBlockSize; }
  void clear();

  // False when logged off, the file is shorter than the block or the read
  // failed; the block then stays as it was. True without a file.
  bool readFromCloud();
  // False when logged off or the write failed.
  bool writeToCloud();

  void OnTimer(float step) override;

  bool isLoadPending() const { return loadPending_; }
  bool isSavePending() const { return savePending_; }
  const saveload::SaveDataStorage& storage() const { return storage_; }

 private:
  void reportLoad(bool ok);
  void reportSave(bool ok);

  mem::PoolRef pool_;
  bool loadPending_ = false;
  bool savePending_ = false;
  bool lastLoadOk_ = false;  // what the last report of a load said
  saveload::SaveDataStorage storage_{kActiveKey, kStorageValue};
};

}  // namespace game
