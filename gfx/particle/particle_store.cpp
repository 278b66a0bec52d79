#include "gfx/particle/particle_store.h"

#include <cstring>
#include <new>

namespace part {

ParticleVertexBuffer::ParticleVertexBuffer(std::uint32_t capacity) : capacity(capacity) {
  std::size_t records = std::size_t{capacity} + kSpare;
  for (ParticleRecord*& b : buffers) {
    b = static_cast<ParticleRecord*>(::operator new(records * sizeof(ParticleRecord), std::align_val_t{32}, std::nothrow));
    // Zeroed, so the lanes read past a run hold plain numbers.
    if (b) std::memset(static_cast<void*>(b), 0, records * sizeof(ParticleRecord));
  }
  if (!isValid()) release();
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
  base = writePointer = limit = nullptr;
}

}  // namespace part
