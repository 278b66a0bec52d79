#pragma once

#include <cstdint>

#include "core/qo/transport/mode.h"

// The record header of the asynchronous modes: the type, the thread id when
// the writing thread has not yet given it, the writing thread's stream number
// (from 1, so a 0x00 there always means a thread id), and the ticks since that
// thread's previous record. Each thread keeps its number, the last thread id
// it gave and its last tick for itself.
namespace qo::transport::detail {

struct StreamNumberHeader {
  std::uint8_t bytes[kMaxHeaderBytes];
  unsigned size = 0;
  std::uint32_t threadId = 0;
  std::uint64_t tick = 0;
};

// A new stream: numbers start again from 1, and every thread introduces itself again.
void restartStreamNumbers();
// Frames the calling thread's next header; nothing of the thread's state
// changes until the record has its room.
void frameStreamNumberHeader(StreamNumberHeader& header, std::uint32_t threadId, std::uint64_t tick,
                             std::uint8_t type);
void acceptStreamNumberHeader(const StreamNumberHeader& header);

}  // namespace qo::transport::detail
