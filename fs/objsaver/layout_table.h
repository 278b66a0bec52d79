#pragma once

#include <array>
#include <cstdint>

namespace fs::object_saver {

// How another platform lays out data: 32 words, read-only.
//   0      byte order: 0 little-endian, 1 big-endian
//   1-12   size in bytes of scalar kinds 0 to 11
//   13-24  alignment of scalar kinds 0 to 11
//   25, 26 pointer size and alignment
//   28     smallest alignment of an object
//   29     size of the table-pointer slot that starts a polymorphic object
//   27, 30, 31 hold 8, 1 and 0 and are not read.
using LayoutTable = std::array<std::int32_t, 32>;

// The scalar kinds by the width callers pass them in (never long or size_t):
// 0/1 8-bit, 2/3 16-bit, 4/5/6 32-bit integers (5 is the one some targets
// widen to 64 bits), 7 a 64-bit integer, 8 a 64-bit float (wider on some
// targets), 9 a 32-bit float, 10 two and 11 three 32-bit floats.
inline constexpr int kScalarKinds = 12;

enum LayoutIndex : int {
  kByteOrder = 0,
  kSizeOfKind = 1,
  kAlignOfKind = 13,
  kPointerSize = 25,
  kPointerAlign = 26,
  kMinObjectAlign = 28,
  kTablePointerSize = 29
};

// The size of a kind as this program holds it.
int hostSize(int kind);
bool validKind(int kind);

inline int targetSize(const LayoutTable& table, int kind) { return table[kSizeOfKind + kind]; }
inline int targetAlign(const LayoutTable& table, int kind) { return table[kAlignOfKind + kind]; }

// The nine tables the program carries, numbered 1 to 9; table 1 is the
// 32-bit little-endian platform the format was made on. Null for another number.
const LayoutTable* layoutTable(int number);
inline constexpr int kLayoutTableCount = 9;

}  // namespace fs::object_saver
