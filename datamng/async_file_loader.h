#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "datamng/ext_pointer_data.h"
#include "datamng/loader.h"
#include "core/vel/path.h"
#include "fs/async/handler.h"

namespace fs::async {
class File;
class Request;
}  // namespace fs::async

namespace datamng {

class AsyncAutoPtrLoader;
struct ProviderBlock;

// Loads one file through the file tree: reads its blocks one after another in
// the background, registers each under its name, turns its slots into
// handles, relocates its images, then loads what the blocks refer to, one
// name at a time and depth first. The owner calls update once a frame (or
// loadSync) until the state is done or failed, then destroys the loader; the
// loaded blocks stay registered. Reads complete on the file system's thread,
// which only queues them; everything else runs on the owner's thread.
class AsyncFileLoader final : public BaseLoader, public fs::async::Handler {
 public:
  enum State : std::uint32_t { kCreated = 0, kReading = 1, kResolving = 2, kDone = 3, kFailed = 4 };
  // A data file has a header of named blocks; a plain file is one block of
  // raw bytes named after the file (tag 0, root offset 0, no references).
  enum class Form { kDataFile, kPlainFile };
  // Files referred to by files being loaded, nested deeper than this, are taken for a loop.
  static constexpr std::uint32_t kMaxNesting = 64;

  // Without a map, the default one.
  AsyncFileLoader(const char* name, bool relocate, bool resolveReferences, IAllocatorMap* map = nullptr,
                  Form form = Form::kDataFile);
  ~AsyncFileLoader() override;

  void start();
  void update();
  void loadSync();
  // Waits a few milliseconds at most for a read to end, for owners that poll
  // up to a deadline without spinning.
  void waitForProgress();
  State state() const;
  const char* path() const { return path_; }
  // The file's own size once it is open; a plain file's block is longer,
  // rounded up and filled with zeros.
  std::uint64_t fileSize() const { return fileSize_; }

  bool getOwnBlock(void** data, std::uint32_t* size, std::uint32_t* rootOffset) override;
  const cstl::ArrayRuntime<ExtPointerData*>* getOwnSlots() override;

  void onCancelled(fs::async::File* file, fs::async::Request* request, void* userData) override;
  void onCompleted(fs::async::File* file, fs::async::Request* request, void* userData) override;

 private:
  friend class AsyncAutoPtrLoader;

  struct Item {
    ExtPointerData handle;
    bool readHere = false;  // this loader reads the block
    bool registered = false;
    ProviderBlock* block = nullptr;
    AsyncAutoPtrLoader* references = nullptr;
    std::uint32_t fileOffset = 0;
    std::uint32_t readSize = 0;
  };

  bool begin();
  bool beginDataFile();
  bool beginPlainFile();
  bool renameTexture();
  bool aliasSingleBlock();
  bool planBlocks();
  bool allocateItems(std::uint32_t count);
  bool planBlock(std::uint32_t i, std::uint32_t offset, std::uint32_t size, std::uint32_t alignment,
                 std::uint32_t kind, std::uint32_t tag, std::uint32_t rootOffset);
  const char* blockName(std::uint32_t i) const;
  // Under the lock: asks for the next planned block, if any.
  void readNext();
  void registerQueued();
  bool registerBlock(std::uint32_t i);
  bool bindSlots(std::uint32_t i, ProviderBlock* block);
  bool stillRegistered(std::uint32_t i) const;
  void resolveStep();
  [[gnu::format(printf, 2, 3)]] void fail(const char* format, ...);
  void closeFile();
  AsyncFileLoader* activeReader();
  void waitForReads();

  // The state and the read bookkeeping are shared with the reader thread.
  mutable std::recursive_mutex lock_;
  std::condition_variable_any readDone_;
  Item* items_ = nullptr;
  std::uint32_t itemCount_ = 0;
  char* renamed_ = nullptr;
  State state_ = kCreated;
  char name_[vel::path::kMaxPath] = {};
  char path_[vel::path::kMaxPath] = {};
  fs::async::File* file_ = nullptr;
  bool inFlight_ = false;
  bool closing_ = false;
  bool relocate_;
  bool resolveReferences_;
  Form form_;
  std::uint32_t nesting_ = 0;
  std::uint64_t fileSize_ = 0;
  std::uint32_t next_ = 0;
  std::uint32_t own_ = 0;
  bool hasOwn_ = false;
  std::uint32_t cursor_ = 0;
  std::uint32_t* queue_ = nullptr;  // one place per block
  std::uint32_t queued_ = 0;
  std::uint32_t processed_ = 0;  // queue places registered so far
  std::uint32_t toRegister_ = 0;
};

}  // namespace datamng
