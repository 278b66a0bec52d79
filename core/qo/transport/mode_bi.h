#pragma once

#include <cstdint>
#include <mutex>

#include "core/qo/record_writer.h"

namespace qo::transport {
class Pipe;
}

namespace qo::transport::detail {

// "bi" and "bif": one lock serialises the writing threads from begin to
// commit; each frames its record at the start of the transport's buffer and
// hands it to the pipe itself ("bif" then flushes). A record names its thread
// by how many introductions ago the thread's id was introduced, 1 to 255, or
// introduces it (0x00 and the id); its time is the ticks since the stream's
// previous record.
class ModeBiData {
 public:
  static constexpr unsigned kReach = 255;

  constexpr ModeBiData() = default;
  // The one state the record operations below work on.
  static ModeBiData& instance();

  void start(Pipe& pipe, bool flushEach);
  void stop() {}
  static bool begin(RecordWriter& w, std::uint32_t threadId, std::uint64_t tick, std::uint8_t type,
                    std::uint32_t payloadLength);

 private:
  static void commit(RecordWriter& w);
  // 1 for the id introduced last ... kReach; 0 when not among them.
  unsigned lookUp(std::uint32_t threadId) const;

  std::mutex lock_;
  Pipe* pipe_ = nullptr;
  bool flushEach_ = false;
  std::uint32_t ids_[kReach + 1] = {};
  std::uint32_t introduced_ = 0;
  std::uint64_t lastTick_ = 0;
};

}  // namespace qo::transport::detail
