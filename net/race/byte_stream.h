#pragma once

#include <cstdint>

namespace rk7net {

// A cursor over a fixed byte range: reads and writes move at most what is
// left, never past the capacity, and say how much they moved.
class ByteStream {
 public:
  ByteStream() = default;
  ByteStream(void* base, std::uint32_t capacity) : base_(static_cast<std::uint8_t*>(base)), capacity_(capacity) {}

  std::uint32_t write(const void* source, std::uint32_t n);
  std::uint32_t read(void* destination, std::uint32_t n);

  void reset() { position_ = 0; }
  // Clamped to the capacity.
  void seek(std::uint32_t position) { position_ = position < capacity_ ? position : capacity_; }

  std::uint8_t* base() const { return base_; }
  std::uint32_t capacity() const { return capacity_; }
  std::uint32_t position() const { return position_; }
  std::uint32_t remaining() const { return capacity_ - position_; }

 private:
  std::uint8_t* base_ = nullptr;
  std::uint32_t capacity_ = 0;
  std::uint32_t position_ = 0;
};

}  // namespace rk7net
