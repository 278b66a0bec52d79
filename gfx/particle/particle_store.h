#pragma once

#include <cstdint>

// The shared, double-buffered particle store: every frame each system copies
// its surviving particles from the previous buffer into the current one and
// appends its new particles behind them, so dead particles vanish without
// bookkeeping.
namespace part {

// One particle: 16 words.
struct alignas(16) ParticleRecord {
  float x, y, z, rotation;        // world position; degrees
  float vx, vy, vz, spin;         // units and degrees per second
  float lifetime, remaining;      // seconds
  float size;                     // the size curve at the particle's life fraction
  std::uint32_t color;            // 0xAARRGGBB
  float sizeMultiplier;
  std::uint32_t reserved[3];      // copied unchanged
};
static_assert(sizeof(ParticleRecord) == 64);

class ParticleVertexBuffer {
 public:
  // Spare records behind each buffer take the four-wide writes past the last
  // live particle.
  static constexpr std::uint32_t kSpare = 512;

  // Both buffers are empty (null) when memory runs out.
  explicit ParticleVertexBuffer(std::uint32_t capacity);
  ~ParticleVertexBuffer() { release(); }
  ParticleVertexBuffer(const ParticleVertexBuffer&) = delete;
  ParticleVertexBuffer& operator=(const ParticleVertexBuffer&) = delete;

  // The four-wide reads of a run reach this many records past its last.
  static constexpr std::uint32_t kReadAhead = 4;

  bool isValid() const { return buffers[0] && buffers[1]; }
  // Once a frame before any system updates: the other buffer becomes current.
  void swap();
  void release();
  // Records the current buffer can still take.
  std::uint32_t freeRecords() const { return static_cast<std::uint32_t>(limit - writePointer); }
  // Moves the write pointer past records just written behind it.
  void advance(std::uint32_t records) {
    writePointer += records;
    if (writePointer + kReadAhead > cleared[frameCounter % 2]) clearAhead();
  }

  ParticleRecord* buffers[2] = {};
  // Each buffer holds numbers up to here, written or zeroed: the lanes read
  // past a run stay plain numbers, and the buffers are zeroed only as far as
  // they are used, not whole.
  ParticleRecord* cleared[2] = {};
  std::uint32_t capacity = 0;
  std::uint32_t frameCounter = 0;
  ParticleRecord* base = nullptr;
  ParticleRecord* writePointer = nullptr;
  ParticleRecord* limit = nullptr;

 private:
  void clearAhead();
};

struct ParticleVertexWriter {
  explicit ParticleVertexWriter(ParticleVertexBuffer* buffer) : target(buffer) {}
  ParticleRecord* current() const { return target->writePointer; }
  void commit() {
    target->advance(pending);
    pending = 0;
  }

  ParticleVertexBuffer* target;
  std::uint32_t pending = 0;  // written at writePointer, not yet committed
};

}  // namespace part
