#include "fs/archive/game_archive_random_access_driver.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/vel/trace.h"
#include "datacompile/block/block.h"
#include "fs/async/request.h"

namespace fs::async::gamearchive {

GameArchiveRandomAccessDriver::GameArchiveRandomAccessDriver(std::uint32_t slotCount, const char* archivePath,
                                                             bool caseSensitive)
    : GameArchiveBaseDriver(slotCount, archivePath, 1, caseSensitive) {
  if (!ready()) return;
  std::uint32_t size = directory().largestDecodedBlock();
  decodeBuffer_ = static_cast<std::uint8_t*>(datacompile::allocBlock(size ? size : 1));
  if (!decodeBuffer_) refuse(LoadError::kNoMemory);
}

GameArchiveRandomAccessDriver::~GameArchiveRandomAccessDriver() {
  if (decodeBuffer_) datacompile::freeBlock(decodeBuffer_);
}

GameArchiveFile* GameArchiveRandomAccessDriver::currentFile() const {
  return static_cast<GameArchiveFile*>(current_->file());
}

bool GameArchiveRandomAccessDriver::step() {
  while (!current_) {
    Request* r = takeQueuedRequest();
    if (!r) return false;
    begin(r);
  }
  finishArrivedBlock();
  if (current_ && blockRead() == BlockRead::kIdle) readNextBlock();
  // A source that serves on this thread has already answered.
  if (current_) finishArrivedBlock();
  if (current_ && blockRead() == BlockRead::kQueued) waitForSource(true);
  return true;
}

void GameArchiveRandomAccessDriver::begin(Request* request) {
  current_ = request;
  setServing(true);
  missing_[0] = {request->offset(), request->offset() + request->size()};
  missingCount_ = 1;
  request->setProgress(0);
  serveFromCache();
}

// Copies what the cached block holds of the missing ranges, then reports.
void GameArchiveRandomAccessDriver::serveFromCache() {
  if (cachedFile_ == &currentFile()->entry()) fillMissing(cachedStart_, cachedLength_, decodeBuffer_);
  reportProgress();
}

// Takes the bytes of the file from start that the missing ranges want out of
// them, copying them from bytes unless they are in place already.
void GameArchiveRandomAccessDriver::fillMissing(std::uint32_t start, std::uint32_t length,
                                                const std::uint8_t* bytes) {
  Request* r = current_;
  std::uint32_t end = start + length;
  auto* out = static_cast<std::uint8_t*>(r->buffer());
  for (std::uint32_t i = 0; i < missingCount_;) {
    Range& m = missing_[i];
    std::uint32_t lo = std::max(m.start, start);
    std::uint32_t hi = std::min(m.end, end);
    bool splits = lo > m.start && hi < m.end;
    // Never more than two ranges are missing: the blocks after a hit are read lowest first.
    if (lo >= hi || (splits && missingCount_ == kMaxMissing)) {
      ++i;
      continue;
    }
    if (bytes) std::memcpy(out + (lo - r->offset()), bytes + (lo - start), hi - lo);
    if (splits) {
      missing_[missingCount_++] = {hi, m.end};
      m.end = lo;
    } else if (lo == m.start && hi == m.end) {
      m = missing_[--missingCount_];
    } else if (lo == m.start) {
      m.start = hi;
    } else {
      m.end = lo;
    }
    i = 0;
  }
}

// Reports the unbroken part from the start, and completes the request when it
// is whole.
void GameArchiveRandomAccessDriver::reportProgress() {
  Request* r = current_;
  std::uint32_t lowest = r->offset() + r->size();
  for (std::uint32_t i = 0; i < missingCount_; ++i) lowest = std::min(lowest, missing_[i].start);
  std::uint32_t done = lowest - r->offset();
  if (done == r->size())
    finish(true);
  else if (done > r->bytesDone())
    r->setProgress(done);
}

// How many blocks from first can be read in one go straight into the
// request's buffer: stored as they are, one after the other in the archive
// with no padding between, and lying whole, the last one's padding included,
// in the missing range first starts. Later blocks overwrite that padding.
std::uint32_t GameArchiveRandomAccessDriver::directRun(const Entry& file, std::uint32_t first) const {
  const BlockRecord* records = directory().records(file);
  std::uint32_t rangeEnd = 0;
  for (std::uint32_t i = 0; i < missingCount_; ++i)
    if (missing_[i].start <= records[first].start && records[first].start < missing_[i].end) rangeEnd = missing_[i].end;
  std::uint32_t unit = header().blockUnit;
  std::uint32_t count = 0;
  for (std::uint32_t b = first; b < file.blockCount; ++b, ++count) {
    const BlockRecord& r = records[b];
    std::uint32_t stored = r.storedSize();
    if (r.kind() != kDecodeCopy || stored != records[b + 1].start - r.start) break;
    if (r.start + roundUpToUnit(stored, unit) > rangeEnd) break;
    if (b > first) {
      const BlockRecord& before = records[b - 1];
      if (before.storedSize() % unit != 0 || r.position != before.position + before.storedSize()) break;
    }
  }
  return count;
}

void GameArchiveRandomAccessDriver::finishArrivedBlock() {
  BlockRead state = blockRead();
  if (state == BlockRead::kFailed) {
    setBlockIdle();
    readingBlock_ = kNothing;
    readingDirect_ = 0;
    fail("block read failed");
    return;
  }
  if (state != BlockRead::kArrived) return;
  setBlockIdle();
  const Entry& file = currentFile()->entry();
  std::uint32_t block = readingBlock_;
  readingBlock_ = kNothing;
  const BlockRecord* r = directory().records(file) + block;
  if (readingDirect_ > 0) {
    std::uint32_t count = readingDirect_;
    readingDirect_ = 0;
    auto* out = static_cast<std::uint8_t*>(current_->buffer());
    for (std::uint32_t i = 0; i < count; ++i) {
      if (!directory().filterBlock(file, block + i, out + (r[i].start - current_->offset()))) {
        fail("malformed block");
        return;
      }
      blocksDecoded_.fetch_add(1, std::memory_order_relaxed);
    }
    fillMissing(r->start, r[count].start - r->start, nullptr);
    reportProgress();
    return;
  }
  cachedFile_ = nullptr;
  if (!directory().unpackBlock(file, block, readBuffer(), decodeBuffer_)) {
    fail("malformed block");
    return;
  }
  blocksDecoded_.fetch_add(1, std::memory_order_relaxed);
  cachedFile_ = &file;
  cachedStart_ = r->start;
  cachedLength_ = r[1].start - r->start;
  serveFromCache();
}

void GameArchiveRandomAccessDriver::readNextBlock() {
  std::uint32_t wanted = missing_[0].start;
  for (std::uint32_t i = 1; i < missingCount_; ++i) wanted = std::min(wanted, missing_[i].start);
  const Entry& file = currentFile()->entry();
  const BlockRecord* records = directory().records(file);
  // The first block that ends after the wanted position.
  const BlockRecord* found = std::upper_bound(records + 1, records + file.blockCount + 1, wanted,
                                              [](std::uint32_t w, const BlockRecord& r) { return w < r.start; });
  if (found == records + file.blockCount + 1 || found[-1].start > wanted) {
    fail("position in no block");
    return;
  }
  readingBlock_ = static_cast<std::uint32_t>(found - 1 - records);
  readingDirect_ = directRun(file, readingBlock_);
  Queued queued;
  if (readingDirect_ > 0) {
    auto* at = static_cast<std::uint8_t*>(current_->buffer()) + (found[-1].start - current_->offset());
    queued = queueBlockRead(found - 1, readingDirect_, at);
  } else {
    queued = queueBlockRead(found - 1, 1, readBuffer());
  }
  switch (queued) {
    case Queued::kYes: break;
    case Queued::kNoSlot: waitForSource(false); break;
    case Queued::kRefused:
      readingBlock_ = kNothing;
      readingDirect_ = 0;
      fail("block read refused");
      break;
  }
}

void GameArchiveRandomAccessDriver::fail(const char* why) {
  vel::tracef("Game archive \"%s\": read of \"%s\" failed: %s", archivePath(), current_->file()->path(), why);
  finish(false);
}

// The slot may be reused from inside the handler's call, so the driver lets
// go of the request first.
void GameArchiveRandomAccessDriver::finish(bool completed) {
  Request* r = current_;
  current_ = nullptr;
  setServing(false);
  if (completed)
    r->complete();
  else
    r->cancel();
}

cstl::RefPtr<GameArchiveRandomAccessDriver> createRandomAccessDriver(std::uint32_t slotCount,
                                                                     const char* archivePath, bool caseSensitive) {
  return new (std::nothrow) GameArchiveRandomAccessDriver(slotCount, archivePath, caseSensitive);
}

}  // namespace fs::async::gamearchive
