/*
 * Looks up platform traits and does the position arithmetic of the writers. Both writers round
 * with the same alignUp, so a counted size and a written one agree on padding.
 */
#include "datacompile/writer/platform_writer.h"

#include <cstring>

namespace datacompile {

namespace {

// Entries must stay in id order without gaps, because getPlatformTraits takes entry id - 1.
constexpr PlatformTraits kTraits[] = {
    {1, 4, {4, 4, 1, 0, 0, 1}}, {2, 8, {4, 4, 2, 0, 1, 1}}, {3, 8, {4, 4, 3, 0, 2, 1}},
    {4, 8, {4, 4, 3, 0, 2, 1}}, {5, 8, {4, 4, 4, 0, 1, 2}}, {6, 4, {4, 4, 4, 0, 1, 2}},
    {7, 8, {4, 4, 2, 1, 1, 1}}, {8, 8, {4, 4, 4, 1, 1, 3}}, {9, 8, {4, 4, 3, 1, 2, 2}},
};

constexpr std::uint32_t kThisPlatform = 2;

// Works for any n, not just powers of two: 13 to a multiple of 8 is 20 / 8 * 8 = 16.
std::size_t alignUp(std::size_t value, std::size_t n) { return n > 1 ? (value + n - 1) / n * n : value; }

}  // namespace

const PlatformTraits* getPlatformTraits(std::uint32_t id) {
  if (id < 1 || id > sizeof kTraits / sizeof kTraits[0]) return nullptr;
  return &kTraits[id - 1];
}

std::uint32_t getCurrentPlatform() { return kThisPlatform; }

namespace detail {

void IPlatformWriter::writeBytes(const void* from, std::size_t n) {
  auto* p = static_cast<const std::uint8_t*>(from);
  for (std::size_t i = 0; i < n; ++i) write1(p + i);
}

void PlatformWriterSizeCalculator::align(std::size_t n) { size_ = alignUp(size_, n); }

// An overflowing write is dropped whole but still counted: at 8 of 10 bytes, a 4-byte write moves
// size_ to 12, so later writes are dropped too.
void MemoryPlatformWriter::put(const void* from, std::size_t n) {
  if (size_ + n > capacity_) {
    overflowed_ = true;
  } else {
    std::memcpy(buffer_ + size_, from, n);
  }
  size_ += n;
}

void MemoryPlatformWriter::align(std::size_t n) { padTo(alignUp(size_, n)); }

bool MemoryPlatformWriter::padTo(std::size_t position) {
  if (position < size_) return false;
  static constexpr std::uint8_t kZero = 0;
  while (size_ < position) put(&kZero, 1);
  return true;
}

int platformScalarAlign(const PlatformTraits* traits) {
  return traits->largestAlignment < 4 ? static_cast<int>(traits->largestAlignment) : 4;
}

}  // namespace detail

}  // namespace datacompile
