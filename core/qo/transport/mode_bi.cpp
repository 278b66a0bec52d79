/*
 * Frames one record at a time in the transport's buffer and writes it to the pipe from the
 * recording thread. A successful begin returns with lock_ held and commit releases it, so the same
 * thread must commit; a failed begin has already unlocked. The lock also guards the introduced ids
 * and the last tick, which the next header is encoded against.
 */
#include "core/qo/transport/mode_bi.h"

#include "core/qo/transport/mode.h"
#include "core/qo/transport/pipe.h"

namespace qo::transport::detail {

namespace {
constinit ModeBiData gBi;
}  // namespace

ModeBiData& ModeBiData::instance() { return gBi; }

void ModeBiData::start(Pipe& pipe, bool flushEach) {
  pipe_ = &pipe;
  flushEach_ = flushEach;
  // Enough to forget the old ids, since lookUp goes back no further than introduced_.
  introduced_ = 0;
  lastTick_ = 0;
}

unsigned ModeBiData::lookUp(std::uint32_t threadId) const {
  unsigned reach = introduced_ < kReach ? introduced_ : kReach;
  // Newest first: with introduced_ at 300, k = 1 reads slot 299 % 256 = 43.
  for (unsigned k = 1; k <= reach; ++k)
    if (ids_[(introduced_ - k) % (kReach + 1)] == threadId) return k;
  return 0;
}

bool ModeBiData::begin(RecordWriter& w, std::uint32_t threadId, std::uint64_t tick, std::uint8_t type,
                       std::uint32_t payloadLength) {
  ModeBiData& m = gBi;
  // The look-up is made under the lock: an introduction by another thread
  // in between would shift every reference.
  m.lock_.lock();
  unsigned k = m.lookUp(threadId);
  std::uint64_t delta = tick - m.lastTick_;
  unsigned headerBytes = 1 + (k ? 1 : 5) + varintSize(delta);
  if (recordBytes(headerBytes, payloadLength) > kBufferSize) {
    m.lock_.unlock();
    return false;
  }
  w.ringStart = transportBuffer();
  w.ringEnd = nullptr;
  w.recordStart = w.ringStart;
  w.cursor = w.ringStart;
  w.commit = &commit;
  w.putByte(type);
  if (k) {
    w.putByte(static_cast<std::uint8_t>(k));
  } else {
    w.putByte(0);
    w.put32(threadId);
    m.ids_[m.introduced_ % (kReach + 1)] = threadId;
    ++m.introduced_;
  }
  w.putVarint(delta);
  m.lastTick_ = tick;
  return true;
}

void ModeBiData::commit(RecordWriter& w) {
  ModeBiData& m = gBi;
  m.pipe_->write(w.recordStart, static_cast<std::size_t>(w.cursor - w.recordStart));
  if (m.flushEach_) m.pipe_->flush();
  m.lock_.unlock();
}

}  // namespace qo::transport::detail
