#include "core/qo/transport/mode.h"

#include <cstdint>
#include <new>

#include "core/qo/transport/stream_numbers.h"
#include "core/thread/sleep.h"
#include "core/thread/thread_object.h"

namespace qo::transport::detail {

// The 32-bit build gave the writer 4 KiB. Our frames are wider (sanitizers widen
// them again) and glibc takes the static thread-locals, which the pools' per-thread
// caches enlarge, out of the same allocation, so the bare minimum overflowed.
constexpr std::uint64_t kWriterStackBytes = 64 * 1024;

class WriterThread final : public thread::ThreadObject {
 public:
  WriterThread(const char* name, Ring::WriterBody body, void* data)
      : ThreadObject({thread::Priority::current(), thread::StackSize(kWriterStackBytes)}, name),
        body_(body),
        data_(data) {}
  ~WriterThread() override { join(); }

 protected:
  void run() override { body_(data_); }

 private:
  Ring::WriterBody body_;
  void* data_;
};

namespace {

alignas(16) constinit std::uint8_t gBuffer[kBufferSize] = {};
// One mode runs at a time, so its writer thread has this one place.
alignas(WriterThread) constinit unsigned char gWriterStorage[sizeof(WriterThread)] = {};

}  // namespace

std::uint8_t* transportBuffer() { return gBuffer; }

void Ring::reset() {
  bytes = gBuffer;
  head.store(0, std::memory_order_relaxed);
  limit.store(kBufferSize, std::memory_order_relaxed);
}

bool Ring::startWriter(const char* name, WriterBody body, void* data) {
  running.store(true, std::memory_order_release);
  head.store(1, std::memory_order_release);
  writer_ = new (gWriterStorage) WriterThread(name, body, data);
  if (!writer_->start()) {
    writer_->~WriterThread();
    running.store(false, std::memory_order_relaxed);
    head.store(0, std::memory_order_relaxed);
    return false;
  }
  while (head.load(std::memory_order_acquire) != 0) thread::sleepUs(100);
  return true;
}

void Ring::endWriter() { writer_->~WriterThread(); }

bool Ring::reserve(std::uint32_t size, bool forTheStop, std::uint32_t& position) {
  std::uint32_t at = head.load(std::memory_order_relaxed);
  for (Backoff backoff;;) {
    // The limit is read after the head, so it is never behind it.
    if (limit.load(std::memory_order_acquire) - at >= size) {
      if (head.compare_exchange_weak(at, at + size, std::memory_order_relaxed)) break;
      continue;
    }
    if (!forTheStop && !running.load(std::memory_order_acquire)) return false;
    backoff.pause();
    at = head.load(std::memory_order_relaxed);
  }
  position = at;
  return true;
}

void Ring::openRecord(RecordWriter& w, std::uint32_t place, const StreamNumberHeader& header,
                      void (*commit)(RecordWriter&)) const {
  w.ringStart = bytes;
  w.ringEnd = bytes + kBufferSize;
  w.recordStart = bytes + place % kBufferSize;
  w.cursor = w.recordStart;
  w.commit = commit;
  w.putBytes(header.bytes, header.size);
}

void Backoff::pause() { thread::sleepUs(++us_); }

}  // namespace qo::transport::detail
