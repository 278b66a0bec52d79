#include "fs/archive/game_archive_base_driver.h"

#include <chrono>
#include <new>

#include "core/vel/trace.h"
#include "core/cstl/strings.h"
#include "core/mem/allocation.h"
#include "datacompile/block/block.h"
#include "fs/async/mount_table.h"
#include "fs/async/request.h"

namespace fs::async::gamearchive {

namespace {

constexpr std::size_t kReadBufferAlignment = 256;
// How long the loop waits between pumps of the archive file's driver: a
// driver with its own thread ends the wait at once, one that is served only
// when pumped gets pumped this often.
constexpr auto kSourcePollInterval = std::chrono::milliseconds(1);
// A block from the page cache arrives within tens of microseconds: watched
// for that long before sleeping, it costs no wake-up from sleep.
constexpr auto kBlockWatch = std::chrono::microseconds(60);

void* userDataOf(std::uint32_t read) { return reinterpret_cast<void*>(std::uintptr_t(read)); }
std::uint32_t readOf(void* userData) { return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(userData)); }

}  // namespace

GameArchiveFile::GameArchiveFile(GameArchiveBaseDriver* driver, const char* path, const Entry* entry)
    : File(driver, path), owner_(driver), entry_(entry) {}

bool GameArchiveFile::acceptRead(std::uint32_t offset, std::uint32_t size, void* buffer) {
  return owner_->acceptBlockRead(this, offset, size, buffer);
}

GameArchiveBaseDriver::GameArchiveBaseDriver(std::uint32_t slotCount, const char* archivePath,
                                             std::uint32_t readBufferCount, bool caseSensitive)
    : Driver(slotCount), caseSensitive_(caseSensitive) {
  cstl::copyStringBounded(archivePath_, archivePath ? archivePath : "", sizeof archivePath_);
  load(readBufferCount);
}

GameArchiveBaseDriver::~GameArchiveBaseDriver() {
  // The loop sees a block arrive before the serving thread has let go of the
  // lock it noted that under; the lock and its condition die only after that.
  { std::lock_guard<std::mutex> lock(blockMutex_); }
  // Closed on its own driver, which the reference keeps: the mount table may be gone.
  if (source_) sourceDriver_->close(source_);
  if (readBuffers_) datacompile::freeBlockAligned(readBuffers_);
}

void GameArchiveBaseDriver::load(std::uint32_t readBufferCount) {
  MountTable* table = MountTable::get();
  source_ = table ? table->openFile(archivePath_) : nullptr;
  if (!source_) {
    loadError_ = LoadError::kNoArchive;
    return;
  }
  sourceDriver_ = source_->driver();
  std::uint8_t raw[kHeaderSize];
  if (!source_->readSync(0, kHeaderSize, raw)) return refuse(LoadError::kHeaderUnreadable);
  if (LoadError e = readHeader(raw, &header_); e != LoadError::kLoaded) return refuse(e);
  std::uint64_t archiveSize = source_->getSize();
  // Measured before anything is allocated for it.
  if (kHeaderSize + std::uint64_t(header_.directorySize) > archiveSize)
    return refuse(LoadError::kDirectoryUnreadable);
  std::uint8_t* dir = directory_.reserve(header_.directorySize);
  if (!dir) return refuse(LoadError::kNoMemory);
  if (header_.directorySize > 0 && !source_->readSync(kHeaderSize, header_.directorySize, dir))
    return refuse(LoadError::kDirectoryUnreadable);
  if (LoadError e = directory_.load(limitsOf(header_, archiveSize), caseSensitive_); e != LoadError::kLoaded)
    return refuse(e);
  // Sized by the blocks present, which the header's sizes bound.
  readBufferSize_ = static_cast<std::uint32_t>(roundUpToUnit(directory_.largestStoredBlock(), header_.blockUnit));
  if (readBufferCount > 0) {
    std::size_t bytes = mem::arrayBytes(readBufferCount, readBufferSize_ ? readBufferSize_ : 1);
    readBuffers_ = static_cast<std::uint8_t*>(datacompile::allocBlockAligned(kReadBufferAlignment, bytes));
    if (!readBuffers_) return refuse(LoadError::kNoMemory);
  }
  ready_ = true;
}

void GameArchiveBaseDriver::refuse(LoadError error) {
  vel::tracef("Game archive \"%s\" refused: %s", archivePath_, describe(error));
  loadError_ = error;
  ready_ = false;
  directory_.clear();
  if (source_) sourceDriver_->close(source_);
  source_ = nullptr;
}

void GameArchiveBaseDriver::pump() {
  if (serving_.load(std::memory_order_acquire) && sourceDriver_) sourceDriver_->pump();
}

File* GameArchiveBaseDriver::doOpen(const char* path) {
  if (!ready_) return nullptr;
  const Entry* entry = directory_.findEntry(path);
  if (!entry) return nullptr;
  return new (MEM_NEW_IN(mem::getSystemDefaultPool())) GameArchiveFile(this, path, entry);
}

void GameArchiveBaseDriver::destroyFile(File* file) {
  mem::deleteFromPool(file, mem::getSystemDefaultPool(), MEM_CALLER_ADDRESS());
}

// Only one thread runs the steps; one that finds them running raises the
// counter, and the running thread goes round once more for it.
void GameArchiveBaseDriver::wake() {
  if (work_.fetch_add(1, std::memory_order_acq_rel) != 0) return;
  do {
    while (step()) {
    }
  } while (work_.fetch_sub(1, std::memory_order_acq_rel) > 1);
}

GameArchiveBaseDriver::Queued GameArchiveBaseDriver::queueBlockRead(const BlockRecord* blocks, std::uint32_t count,
                                                                    std::uint8_t* into, std::uint32_t read) {
  const BlockRecord& last = blocks[count - 1];
  std::uint64_t offset = std::uint64_t(header_.dataOffset) + blocks[0].position;
  std::uint64_t size = roundUpToUnit(std::uint64_t(last.position) + last.storedSize() - blocks[0].position,
                                     header_.blockUnit);
  // Checked against the archive's size at load, so both fit.
  auto o = static_cast<std::uint32_t>(offset);
  auto n = static_cast<std::uint32_t>(size);
  if (source_->read(o, n, into, this, userDataOf(read))) return Queued::kYes;
  return source_->acceptsRead(o, n, into) ? Queued::kNoSlot : Queued::kRefused;
}

void GameArchiveBaseDriver::setBlockIdle(std::uint32_t read) { block_[read].store(BlockRead::kIdle, std::memory_order_release); }

void GameArchiveBaseDriver::waitForBlock(std::uint32_t read) {
  sourceDriver_->pump();
  auto until = std::chrono::steady_clock::now() + kBlockWatch;
  do {
    for (int i = 0; i < 32; ++i) {
      if (blockRead(read) != BlockRead::kQueued) return;
#if defined(__x86_64__) || defined(__i386__)
      __builtin_ia32_pause();
#endif
    }
  } while (std::chrono::steady_clock::now() < until);
  std::unique_lock<std::mutex> lock(blockMutex_);
  blockChanged_.wait_for(lock, kSourcePollInterval, [&] { return blockRead(read) != BlockRead::kQueued; });
}

void GameArchiveBaseDriver::waitForSlot() {
  sourceDriver_->pump();
  std::unique_lock<std::mutex> lock(blockMutex_);
  blockChanged_.wait_for(lock, kSourcePollInterval);
}

void GameArchiveBaseDriver::onQueued(File*, Request*, void* userData) {
  block_[readOf(userData)].store(BlockRead::kQueued, std::memory_order_release);
}

// On the archive file's serving thread: only the outcome is noted here; the
// thread running the loop does the rest. Stored under the lock, so a waiter
// that has just looked cannot miss the notice.
void GameArchiveBaseDriver::endBlockRead(Request* request, void* userData, BlockRead state) {
  request->release();
  std::lock_guard<std::mutex> lock(blockMutex_);
  block_[readOf(userData)].store(state, std::memory_order_release);
  blockChanged_.notify_all();
}

void GameArchiveBaseDriver::onCompleted(File*, Request* request, void* userData) {
  endBlockRead(request, userData, BlockRead::kArrived);
}

void GameArchiveBaseDriver::onCancelled(File*, Request* request, void* userData) {
  endBlockRead(request, userData, BlockRead::kFailed);
}

}  // namespace fs::async::gamearchive
