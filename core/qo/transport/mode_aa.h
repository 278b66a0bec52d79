#pragma once

#include <atomic>
#include <cstdint>

#include "core/qo/record_writer.h"

namespace thread {
class Semaphore;
}

namespace qo::transport {
class Pipe;
}

namespace qo::transport::detail {

class WriterThread;

// "aa": writers reserve room in the 64 KiB ring by compare-exchange and count
// what they commit per 16 KiB slot; the thread "qo-AA_Thread" writes each
// slot whole once it is full, in ring order, and what remains when stopped.
// Positions are unbounded 32-bit counts; a byte's place is the position
// modulo the ring size.
class ModeAaData {
 public:
  static constexpr std::uint32_t kSlotCount = 4;
  static constexpr std::uint32_t kSlotSize = 16384;

  constexpr ModeAaData() = default;
  // The one state the record operations below work on.
  static ModeAaData& instance();

  // False when the writer thread cannot be started.
  bool start(Pipe& pipe);
  void stop();
  static bool begin(RecordWriter& w, std::uint32_t threadId, std::uint64_t tick, std::uint8_t type,
                    std::uint32_t payloadLength);

  void runWriter();

 private:
  static void commit(RecordWriter& w);
  void writeFullSlots();
  void writeRest();

  Pipe* pipe_ = nullptr;
  std::uint8_t* ring_ = nullptr;
  thread::Semaphore* semaphore_ = nullptr;
  WriterThread* writer_ = nullptr;
  std::atomic<std::uint32_t> fill_[kSlotCount] = {};
  std::atomic<std::uint32_t> head_{0};
  std::atomic<std::uint32_t> limit_{0};  // the oldest unwritten position plus the ring size
  std::atomic<bool> running_{false};
  std::uint32_t nextSlot_ = 0;  // the writer's
};

}  // namespace qo::transport::detail
