#pragma once

#include <cstdint>
#include <memory>

#include "app/ornp/hdl_cmd_manager.h"
#include "datamng/ext_pointer_data.h"
#include "scene/scene_tables.h"

namespace datamng {
class AsyncFileLoader;
class IAllocatorMap;
}  // namespace datamng

namespace fs {
class FILE_BIN_READER;
}

namespace sbf2 {

class SBF_LOADER_FAST;

// Loads one scene in time-sliced steps: reads the primary file and, as
// sections ask for them, the other files of its set; imports each requested
// section, dependencies first, through the handler of its type; loads and
// unloads single files on command; unloads the whole scene. The files stay as
// read: the loader's states, hold counts, objects and root slots live in its
// own arrays, by file and section index. Main thread only.
class _SBF_LOADER_FAST_IMP : public ornp::HDL_CMD_MANAGER {
 public:
  enum State : std::int32_t {
    kIdle = 0, kStarted = 1, kReadingPrimary = 2, kHeaderRead = 3, kLoading = 4, kResident = 5,
    kUnloading = 6, kUnloaded = 7, kError = 8,
  };
  enum FileState : std::uint8_t {
    kFileUnloaded = 0, kFileQueued = 1, kFileReading = 2, kFileImporting = 3, kFileLoaded = 4,
    kFileUnloadRequested = 5, kFileUnloading = 6, kFileReleasing = 7, kFileReadCancelled = 8, kFileReload = 9,
    kFileUnloadAtOnce = 10,
  };
  enum SectionState : std::uint8_t { kNotRequested = 0, kRequested = 1, kImported = 2, kFailed = 5 };
  enum Command : std::uint32_t { kCancelled = 0, kLoad = 1, kUnload = 2, kUnloadAtOnce = 3, kInvalid = 4 };

  static constexpr std::uint32_t kCommandOrder = 500;
  static constexpr std::uint32_t kQueueCapacity = 200;  // holds 199
  static constexpr std::uint32_t kSlots = 256;

  _SBF_LOADER_FAST_IMP(SBF_LOADER_FAST* owner, const char* primaryName, void* userData, std::uint64_t userValue,
                       std::uint32_t creationValue, std::uint8_t flagByte, bool strict,
                       datamng::IAllocatorMap* map);
  ~_SBF_LOADER_FAST_IMP() override;

  std::int32_t start();
  std::int32_t step(std::uint32_t budgetMs);
  std::int32_t beginUnload();
  bool queueCommand(std::uint32_t command, std::uint8_t file);
  std::int32_t requestReference(std::uint32_t reference);
  void clearCommands() { readIndex_ = writeIndex_ = 0; }
  std::int32_t ExecuteCommand(const char* name, const vel::COMMAND_LINE& cmd) override;

  std::int32_t state() const { return state_; }
  SBF_LOADER_FAST* owner() const { return owner_; }
  const char* primaryName() const { return primaryName_; }
  void setFlagByte(std::uint8_t flagByte) { flagByte_ = flagByte; }
  void setAllocatorMap(datamng::IAllocatorMap* map) { map_ = map; }
  bool hasTables() const { return tablesReady_; }
  const SceneTables& tables() const { return tables_; }
  std::uint32_t parseQueueCount() const { return queueCount_; }
  std::uint8_t fileState(std::uint32_t j) const { return files_[j].state; }
  std::uint8_t holdCount(std::uint32_t j) const { return files_[j].hold; }
  const std::uint8_t* fileData(std::uint32_t j) const { return files_[j].data; }
  std::uint32_t fileSize(std::uint32_t j) const { return files_[j].size; }
  std::uint8_t sectionState(std::uint32_t i) const { return sections_[i].state; }
  void*& sectionObject(std::uint32_t i) { return sections_[i].object; }
  void*& sectionRoot(std::uint32_t i) { return sections_[i].root; }
  // The file's path: the primary name, or its folder joined with the entry's name (kMaxPath bytes).
  bool filePath(std::uint32_t j, char* out) const;
  // The section's bytes when it is imported and its file has data.
  bool sectionBytes(std::uint32_t i, void** data, std::uint32_t* size) const;

 private:
  struct File {
    std::uint8_t state = kFileUnloaded;
    std::uint8_t hold = 0;
    std::uint8_t flags = 0;
    const std::uint8_t* data = nullptr;
    // The file's own bytes: its block is padded with zeros past them.
    std::uint32_t size = 0;
    std::uint32_t fileSize = 0;  // as its reader opened it
    std::uint32_t cursor = 0;  // sections of its list before this are done
    datamng::AsyncFileLoader* reader = nullptr;
    datamng::ExtPointerData handle;
  };
  struct Section {
    std::uint8_t state = kNotRequested;
    std::uint32_t listPosition = 0;  // in its file's section list
    void* object = nullptr;
    void* root = nullptr;
  };
  struct QueuedCommand {
    std::uint32_t command;
    std::uint32_t file;
  };

  std::int32_t startFile(std::uint32_t j);
  std::int32_t startRead(std::uint32_t j, const char* path);
  void pollRead(std::uint64_t deadline);
  bool acceptPrimary();
  std::int32_t prepareTables();
  bool fileArrived(std::uint32_t j);
  void requestSection(std::uint32_t i, bool* pending);
  std::int32_t loadingStep(std::uint64_t deadline);
  std::int32_t housekeeping();
  bool walkHoldList(std::uint32_t j);
  std::int32_t processCommand();
  std::int32_t importPass(std::uint64_t deadline);
  std::int32_t importNext(std::uint32_t j, bool* waiting);
  bool stuck() const;
  void failWaiting();
  bool openWindow(std::uint32_t i);
  void callEach(std::uint32_t j, int call, bool reverse);
  void releaseFile(std::uint32_t j);
  void releaseScene();
  void freeSlot(std::uint32_t j);
  void enqueue(std::uint32_t j);
  void dequeue(std::uint32_t j);
  bool queued(std::uint32_t j) const;
  [[gnu::format(printf, 2, 3)]] std::int32_t fail(const char* format, ...);

  SBF_LOADER_FAST* owner_;
  std::int32_t state_ = kIdle;
  std::uint32_t creationValue_;
  QueuedCommand commands_[kQueueCapacity] = {};
  std::uint32_t readIndex_ = 0;
  std::uint32_t writeIndex_ = 0;
  bool strict_;
  fs::FILE_BIN_READER* reader_ = nullptr;
  std::uint8_t flagByte_;
  void* userData_;
  std::uint64_t userValue_;
  char primaryName_[kMaxPrimaryName + 1] = {};
  SceneTables tables_;
  bool tablesReady_ = false;
  std::unique_ptr<std::uint8_t[]> queue_;
  std::uint32_t queueCount_ = 0;
  std::unique_ptr<File[]> files_;
  std::unique_ptr<Section[]> sections_;
  std::int32_t current_ = -1;
  std::uint32_t lastReadState_ = 0;
  datamng::IAllocatorMap* map_;
};

}  // namespace sbf2
