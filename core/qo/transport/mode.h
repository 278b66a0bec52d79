#pragma once

#include <atomic>
#include <cstdint>

#include "core/qo/record_writer.h"

namespace qo::transport {
class Pipe;
}

// What the transport's modes share.
namespace qo::transport::detail {

// The transport's one buffer: the ring of the asynchronous modes, the record
// being written in the locked ones, and the stream header before records flow.
inline constexpr std::uint32_t kBufferSize = 65536;
std::uint8_t* transportBuffer();

// The type, a thread id introduction (0x00 and 4 bytes) and two varints.
inline constexpr unsigned kMaxHeaderBytes = 21;

// Bytes of a record with a header of `headerBytes`; 64 bits, so that no
// payload length can wrap it below a buffer's size.
inline std::uint64_t recordBytes(unsigned headerBytes, std::uint32_t payloadLength) {
  return std::uint64_t{headerBytes} + varintSize(payloadLength) + payloadLength;
}

struct StreamNumberHeader;
class WriterThread;

// The ring of the asynchronous modes and their writer thread. Writers reserve
// room by compare-exchange of the head, as far as the limit: the oldest
// unwritten position plus the ring size, which only the writer thread moves.
// Positions are unbounded 32-bit counts; a byte's place in the ring is the
// position modulo the ring size. The thread object lives in static storage:
// the transport allocates nothing.
class Ring {
 public:
  using WriterBody = void (*)(void* data);

  constexpr Ring() = default;

  // An empty ring over the transport's buffer.
  void reset();
  // Starts the writer thread and waits until its body has called
  // writerRunning. False when the system refuses the thread.
  bool startWriter(const char* name, WriterBody body, void* data);
  void writerRunning() { head.store(0, std::memory_order_release); }
  // Waits for the body to return and ends the thread object.
  void endWriter();

  // The position of `size` bytes of room, waiting while the ring is full:
  // false when the writer stopped meanwhile, since no room comes free then,
  // unless the stop itself asks.
  bool reserve(std::uint32_t size, bool forTheStop, std::uint32_t& position);
  // Points the writer at the place, to write the header there and the rest after it.
  void openRecord(RecordWriter& w, std::uint32_t place, const StreamNumberHeader& header,
                  void (*commit)(RecordWriter&)) const;

  std::uint8_t* bytes = nullptr;
  std::atomic<std::uint32_t> head{0};
  std::atomic<std::uint32_t> limit{0};
  std::atomic<bool> running{false};

 private:
  WriterThread* writer_ = nullptr;
};

// Waits for ring space: 1, 2, 3 ... microseconds, one more each try.
class Backoff {
 public:
  void pause();

 private:
  std::uint64_t us_ = 0;
};

}  // namespace qo::transport::detail
