#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "core/cstl/ref_object.h"
#include "fs/archive/archive_format.h"
#include "fs/archive/directory.h"
#include "fs/async/driver.h"
#include "fs/async/file.h"
#include "fs/async/handler.h"

namespace fs::async::gamearchive {

class GameArchiveBaseDriver;

// A file inside an archive: its directory entry.
class GameArchiveFile : public File {
 public:
  GameArchiveFile(GameArchiveBaseDriver* driver, const char* path, const Entry* entry);

  std::uint32_t getSize() override { return entry_->size; }
  bool acceptRead(std::uint32_t offset, std::uint32_t size, void* buffer) override;

  const Entry& entry() const { return *entry_; }

 private:
  GameArchiveBaseDriver* owner_;
  const Entry* entry_;
};

// Serves the files of one archive, itself a file of the tree opened through
// the mount table. The directory is read, checked and built at construction;
// a missing or malformed archive gives a driver that finds nothing, and a
// malformed one is reported. Queued reads are served by a processing loop in
// the wake of the thread that queued them; the driver is the handler of its
// own reads of the archive file, and the loop waits on a condition for them.
// Up to two block reads may be in flight, one per read buffer, so the next
// block can be read while one is decoded.
class GameArchiveBaseDriver : public Driver, public Handler {
 public:
  GameArchiveBaseDriver(std::uint32_t slotCount, const char* archivePath, std::uint32_t readBufferCount,
                        bool caseSensitive);
  ~GameArchiveBaseDriver() override;

  // Pumps the archive file's driver while a request is being served.
  void pump() override;
  File* doOpen(const char* path) override;
  void destroyFile(File* file) override;
  // Runs the processing loop.
  void wake() override;

  virtual bool acceptBlockRead(GameArchiveFile* file, std::uint32_t offset, std::uint32_t size, void* buffer) = 0;

  bool ready() const { return ready_; }
  LoadError loadError() const { return loadError_; }
  const ArchiveHeader& header() const { return header_; }
  const Directory& directory() const { return directory_; }

 protected:
  enum class BlockRead { kIdle, kQueued, kArrived, kFailed };
  enum class Queued { kYes, kNoSlot, kRefused };
  static constexpr std::uint32_t kMaxBlockReads = 2;

  // Serves a little of the queued work; false when there is none left.
  virtual bool step() = 0;

  // Reads count stored blocks that lie one after the other in the archive,
  // rounded up to the block unit, into the buffer, with this driver as the
  // handler. Each of the kMaxBlockReads reads has its own state.
  Queued queueBlockRead(const BlockRecord* blocks, std::uint32_t count, std::uint8_t* into, std::uint32_t read);
  BlockRead blockRead(std::uint32_t read) const { return block_[read].load(std::memory_order_acquire); }
  void setBlockIdle(std::uint32_t read);
  // Pumps the archive file's driver, then waits a moment until the block read
  // in flight ends.
  void waitForBlock(std::uint32_t read);
  // Pumps the archive file's driver, then waits a moment for a free slot.
  void waitForSlot();

  // Gives up on the archive: closes it and leaves the driver finding nothing.
  void refuse(LoadError error);
  void setServing(bool serving) { serving_.store(serving, std::memory_order_release); }
  std::uint8_t* readBuffer(std::uint32_t i) const { return readBuffers_ + std::size_t(i) * readBufferSize_; }
  std::uint32_t readBufferSize() const { return readBufferSize_; }
  const char* archivePath() const { return archivePath_; }

 private:
  void onQueued(File* file, Request* request, void* userData) override;
  void onCompleted(File* file, Request* request, void* userData) override;
  void onCancelled(File* file, Request* request, void* userData) override;
  void load(std::uint32_t readBufferCount);
  void endBlockRead(Request* request, void* userData, BlockRead state);

  char archivePath_[vel::path::kMaxPath];
  ArchiveHeader header_;
  Directory directory_;
  File* source_ = nullptr;
  // Keeps the archive file's driver alive until the file is closed.
  cstl::RefPtr<Driver> sourceDriver_;
  std::uint8_t* readBuffers_ = nullptr;
  std::uint32_t readBufferSize_ = 0;
  bool caseSensitive_;
  bool ready_ = false;
  LoadError loadError_ = LoadError::kLoaded;
  std::atomic<bool> serving_{false};
  std::atomic<std::int32_t> work_{0};

  std::mutex blockMutex_;
  std::condition_variable blockChanged_;
  std::atomic<BlockRead> block_[kMaxBlockReads] = {BlockRead::kIdle, BlockRead::kIdle};
};

}  // namespace fs::async::gamearchive
