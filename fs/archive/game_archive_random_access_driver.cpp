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
    : GameArchiveBaseDriver(slotCount, archivePath, kMaxBlockReads, caseSensitive) {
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
  if (current_ && blockRead(reading_) == BlockRead::kIdle) readNextBlock();
  // A source that serves on this thread has already answered.
  if (current_) finishArrivedBlock();
  if (current_ && blockRead(reading_) == BlockRead::kQueued) waitForBlock(reading_);
  return true;
}

void GameArchiveRandomAccessDriver::begin(Request* request) {
  current_ = request;
  setServing(true);
  missing_.ranges[0] = {request->offset(), request->offset() + request->size()};
  missing_.count = 1;
  request->setProgress(0);
  serveFromCache();
}

// Copies what the cached block holds of the missing ranges, then reports.
void GameArchiveRandomAccessDriver::serveFromCache() {
  if (cachedFile_ == &currentFile()->entry()) fillMissing(missing_, cachedStart_, cachedLength_, decodeBuffer_);
  reportProgress();
}

// Takes the bytes of the file from start that the missing ranges want out of
// them, copying them from bytes unless they are in place already (or the
// ranges are only a forecast).
void GameArchiveRandomAccessDriver::fillMissing(Missing& missing, std::uint32_t start, std::uint32_t length,
                                                const std::uint8_t* bytes) const {
  Request* r = current_;
  std::uint32_t end = start + length;
  auto* out = static_cast<std::uint8_t*>(r->buffer());
  for (std::uint32_t i = 0; i < missing.count;) {
    Range& m = missing.ranges[i];
    std::uint32_t lo = std::max(m.start, start);
    std::uint32_t hi = std::min(m.end, end);
    bool splits = lo > m.start && hi < m.end;
    // Never more than two ranges are missing: the blocks after a hit are read lowest first.
    if (lo >= hi || (splits && missing.count == kMaxMissing)) {
      ++i;
      continue;
    }
    if (bytes) std::memcpy(out + (lo - r->offset()), bytes + (lo - start), hi - lo);
    if (splits) {
      missing.ranges[missing.count++] = {hi, m.end};
      m.end = lo;
    } else if (lo == m.start && hi == m.end) {
      m = missing.ranges[--missing.count];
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
  for (std::uint32_t i = 0; i < missing_.count; ++i) lowest = std::min(lowest, missing_.ranges[i].start);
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
std::uint32_t GameArchiveRandomAccessDriver::directRun(const Entry& file, std::uint32_t first,
                                                       const Missing& missing) const {
  const BlockRecord* records = directory().records(file);
  std::uint32_t rangeEnd = 0;
  for (std::uint32_t i = 0; i < missing.count; ++i) {
    const Range& m = missing.ranges[i];
    if (m.start <= records[first].start && records[first].start < m.end) rangeEnd = m.end;
  }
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

// The block that holds the lowest missing position, or kNothing when that
// lies in no block.
std::uint32_t GameArchiveRandomAccessDriver::blockWanted(const Entry& file, const Missing& missing) const {
  std::uint32_t wanted = missing.ranges[0].start;
  for (std::uint32_t i = 1; i < missing.count; ++i) wanted = std::min(wanted, missing.ranges[i].start);
  const BlockRecord* records = directory().records(file);
  // The first block that ends after the wanted position.
  const BlockRecord* found = std::upper_bound(records + 1, records + file.blockCount + 1, wanted,
                                              [](std::uint32_t w, const BlockRecord& r) { return w < r.start; });
  if (found == records + file.blockCount + 1 || found[-1].start > wanted) return kNothing;
  return static_cast<std::uint32_t>(found - 1 - records);
}

void GameArchiveRandomAccessDriver::finishArrivedBlock() {
  BlockRead state = blockRead(reading_);
  if (state == BlockRead::kFailed) {
    setBlockIdle(reading_);
    readingBlock_ = kNothing;
    readingDirect_ = 0;
    fail("block read failed");
    return;
  }
  if (state != BlockRead::kArrived) return;
  setBlockIdle(reading_);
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
    fillMissing(missing_, r->start, r[count].start - r->start, nullptr);
    reportProgress();
    return;
  }
  readAhead(file, block);
  cachedFile_ = nullptr;
  if (!directory().unpackBlock(file, block, readBuffer(reading_), decodeBuffer_)) {
    fail("malformed block");
    return;
  }
  blocksDecoded_.fetch_add(1, std::memory_order_relaxed);
  cachedFile_ = &file;
  cachedStart_ = r->start;
  cachedLength_ = r[1].start - r->start;
  serveFromCache();
}

// Queues the read of the block the request will want once block is decoded,
// unless that goes straight into the request's buffer. A source with no free
// slot, or one that refuses, leaves it to the read in turn.
void GameArchiveRandomAccessDriver::readAhead(const Entry& file, std::uint32_t block) {
  if (aheadBlock_ != kNothing) return;
  const BlockRecord* records = directory().records(file);
  Missing after = missing_;
  fillMissing(after, records[block].start, records[block + 1].start - records[block].start, nullptr);
  if (after.count == 0) return;
  std::uint32_t next = blockWanted(file, after);
  if (next == kNothing || directRun(file, next, after) > 0) return;
  std::uint32_t other = reading_ ^ 1;
  if (queueBlockRead(records + next, 1, readBuffer(other), other) == Queued::kYes) aheadBlock_ = next;
}

// Waits for a read ahead to end and forgets it: its buffer is free again.
void GameArchiveRandomAccessDriver::dropReadAhead() {
  if (aheadBlock_ == kNothing) return;
  std::uint32_t other = reading_ ^ 1;
  while (blockRead(other) == BlockRead::kQueued) waitForBlock(other);
  setBlockIdle(other);
  aheadBlock_ = kNothing;
}

void GameArchiveRandomAccessDriver::readNextBlock() {
  const Entry& file = currentFile()->entry();
  std::uint32_t block = blockWanted(file, missing_);
  if (block == kNothing) {
    fail("position in no block");
    return;
  }
  readingBlock_ = block;
  readingDirect_ = directRun(file, block, missing_);
  if (readingDirect_ == 0 && aheadBlock_ == block) {
    // Already read, or on its way.
    reading_ ^= 1;
    aheadBlock_ = kNothing;
    return;
  }
  dropReadAhead();
  const BlockRecord* records = directory().records(file);
  Queued queued;
  if (readingDirect_ > 0) {
    auto* at = static_cast<std::uint8_t*>(current_->buffer()) + (records[block].start - current_->offset());
    queued = queueBlockRead(records + block, readingDirect_, at, reading_);
  } else {
    queued = queueBlockRead(records + block, 1, readBuffer(reading_), reading_);
  }
  switch (queued) {
    case Queued::kYes: break;
    case Queued::kNoSlot: waitForSlot(); break;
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
  dropReadAhead();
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
