/*
 * Allocates two aligned record buffers and switches between them once a frame, so that last
 * frame's particles can still be read while this frame's are written. Each buffer keeps its own
 * mark of how far it holds plain numbers, which survives the switch.
 */
#include "gfx/particle/particle_store.h"

#include <cstring>
#include <new>

namespace part {

ParticleVertexBuffer::ParticleVertexBuffer(std::uint32_t capacity) : capacity(capacity) {
  std::size_t records = std::size_t{capacity} + kSpare;
  for (ParticleRecord*& b : buffers)
    b = static_cast<ParticleRecord*>(::operator new(records * sizeof(ParticleRecord), std::align_val_t{32}, std::nothrow));
  // If just one allocation worked, it is given back too, and the null pointers make freeRecords
  // return 0.
  if (!isValid()) release();
  cleared[0] = buffers[0];
  cleared[1] = buffers[1];
  base = writePointer = buffers[0];
  limit = base ? base + capacity : nullptr;
}

void ParticleVertexBuffer::swap() {
  if (!isValid()) return;
  ++frameCounter;
  base = writePointer = buffers[frameCounter % 2];
  limit = base + capacity;
}

void ParticleVertexBuffer::release() {
  for (ParticleRecord*& b : buffers) {
    if (b) ::operator delete(b, std::align_val_t{32});
    b = nullptr;
  }
  cleared[0] = cleared[1] = nullptr;
  base = writePointer = limit = nullptr;
}

void ParticleVertexBuffer::clearAhead() {
  // The records behind the write pointer were written this frame; the spare
  // records leave room for the ones ahead of it.
  ParticleRecord*& end = cleared[frameCounter % 2];
  ParticleRecord* from = end > writePointer ? end : writePointer;
  // With the mark at record 202 and the write pointer at 200, only 202 and 203 are zeroed.
  std::memset(static_cast<void*>(from), 0, static_cast<std::size_t>(writePointer + kReadAhead - from) * sizeof(ParticleRecord));
  end = writePointer + kReadAhead;
}

}  // namespace part
