#pragma once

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

// The writer thread of an asynchronous mode, made in static storage: the
// transport allocates nothing. Null when the system refuses the thread.
using WriterBody = void (*)(void* data);
class WriterThread;
WriterThread* startWriterThread(const char* name, WriterBody body, void* data);
// Waits for the body to return and ends the thread object.
void endWriterThread(WriterThread* writer);

// Waits for ring space: 1, 2, 3 ... microseconds, one more each try.
class Backoff {
 public:
  void pause();

 private:
  std::uint64_t us_ = 0;
};

}  // namespace qo::transport::detail
