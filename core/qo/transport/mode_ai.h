#pragma once

#include <atomic>
#include <cstdint>

#include "core/qo/record_writer.h"
#include "core/qo/transport/mode.h"

namespace qo::transport::detail {

// "ai": each record is a block in the 64 KiB ring, an 8-byte link (the next
// block's place, the record's length) and the record, padded to 8 bytes.
// Writers reserve blocks by compare-exchange and push them, committed, onto
// a lock-free list; the thread "qo-AI_Thread" takes the whole list, writes the
// records in commit order and frees their room in ring order.
class ModeAiData {
 public:
  constexpr ModeAiData() = default;
  // The one state the record operations below work on.
  static ModeAiData& instance();

  bool start(Pipe& pipe);
  void stop();
  static bool begin(RecordWriter& w, std::uint32_t threadId, std::uint64_t tick, std::uint8_t type,
                    std::uint32_t payloadLength);


 private:
  static void commit(RecordWriter& w);
  void runWriter();
  void push(std::uint32_t place);
  // Writes a batch in commit order; false at the stop block.
  bool writeBatch(std::uint32_t list, std::uint32_t headAtTake);
  void release(std::uint32_t place, std::uint32_t size, std::uint32_t headAtTake);
  // Unlinks the pending block at the place and answers its size, or 0.
  std::uint32_t takePending(std::uint32_t place);

  Ring ring_;
  Pipe* pipe_ = nullptr;
  std::atomic<std::uint32_t> committed_{0};  // the place of the last block pushed, or none
  std::uint32_t pending_ = 0;  // the writer's: written blocks whose room waits for older ones
};

}  // namespace qo::transport::detail
