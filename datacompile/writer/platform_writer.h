#pragma once

#include <cstddef>
#include <cstdint>

// How a compiled-data layout is written for a target platform: scalars of 1, 2,
// 4 and 8 bytes appended in the platform's order, padding to an alignment, and
// a writer that only counts, which gives a type's size on a platform.
namespace datacompile {

// Platform id, largest scalar alignment, then six settings nothing here reads.
struct PlatformTraits {
  std::uint32_t id;
  std::uint32_t largestAlignment;
  std::uint32_t settings[6];
};

// Platforms 1 to 9; null for any other id.
const PlatformTraits* getPlatformTraits(std::uint32_t id);
// This system is platform 2.
std::uint32_t getCurrentPlatform();

namespace detail {

class IPlatformWriter {
 public:
  virtual ~IPlatformWriter() = default;
  virtual void write1(const void* from) = 0;
  virtual void write2(const void* from) = 0;
  virtual void write4(const void* from) = 0;
  virtual void write8(const void* from) = 0;
  // n single-byte writes in address order.
  virtual void writeBytes(const void* from, std::size_t n);
  // Pads the output to a multiple of n.
  virtual void align(std::size_t n) = 0;
  virtual std::size_t size() const = 0;
};

class PlatformWriterSizeCalculator : public IPlatformWriter {
 public:
  void write1(const void*) override { size_ += 1; }
  void write2(const void*) override { size_ += 2; }
  void write4(const void*) override { size_ += 4; }
  void write8(const void*) override { size_ += 8; }
  void align(std::size_t n) override;
  std::size_t size() const override { return size_; }

 private:
  std::size_t size_ = 0;
};

// Writes little-endian bytes into a caller's buffer. Writes past its end are
// dropped and remembered, so a wrong size estimate never overruns.
class MemoryPlatformWriter : public IPlatformWriter {
 public:
  MemoryPlatformWriter(std::uint8_t* buffer, std::size_t capacity) : buffer_(buffer), capacity_(capacity) {}
  void write1(const void* from) override { put(from, 1); }
  void write2(const void* from) override { put(from, 2); }
  void write4(const void* from) override { put(from, 4); }
  void write8(const void* from) override { put(from, 8); }
  void align(std::size_t n) override;
  std::size_t size() const override { return size_; }

  // Pads with zeros up to position; false when the output is already past it.
  bool padTo(std::size_t position);
  bool overflowed() const { return overflowed_; }

 private:
  void put(const void* from, std::size_t n);

  std::uint8_t* buffer_;
  std::size_t capacity_;
  std::size_t size_ = 0;
  bool overflowed_ = false;
};

// The alignment of a 4-byte value on a platform.
int platformScalarAlign(const PlatformTraits* traits);

}  // namespace detail

}  // namespace datacompile
