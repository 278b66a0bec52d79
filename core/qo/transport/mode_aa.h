#pragma once

#include <atomic>
#include <cstdint>

#include "core/qo/record_writer.h"
#include "core/qo/transport/mode.h"

namespace thread {
class Semaphore;
}

namespace qo::transport::detail {

// "aa": writers reserve room in the ring and count what they commit per
// 16 KiB slot; the thread "qo-AA_Thread" writes each slot whole once it is
// full, in ring order, and what remains when stopped.
class ModeAaData {
 public:
  static constexpr std::uint32_t kSlotCount = 4;
  static constexpr std::uint32_t kSlotSize = kBufferSize / kSlotCount;

  constexpr ModeAaData() = default;
  // The one state the record operations below work on.
  static ModeAaData& instance();

  // False when the writer thread cannot be started.
  bool start(Pipe& pipe);
  void stop();
  static bool begin(RecordWriter& w, std::uint32_t threadId, std::uint64_t tick, std::uint8_t type,
                    std::uint32_t payloadLength);

 private:
  static void commit(RecordWriter& w);
  void runWriter();
  void writeFullSlots();
  void writeRest();

  Ring ring_;
  Pipe* pipe_ = nullptr;
  thread::Semaphore* semaphore_ = nullptr;
  std::atomic<std::uint32_t> fill_[kSlotCount] = {};
  std::uint32_t nextSlot_ = 0;  // the writer's
};

}  // namespace qo::transport::detail
