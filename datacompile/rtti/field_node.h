#pragma once

#include <cstdint>

namespace datacompile {

// One link of a type's member chain. Chains are built once, on the first visit
// of an object of the type, from one process-wide pool that only grows; the
// image relocator builds and walks them under its lock, so threads that
// relocate at the same time share the pool safely.
struct FieldNode {
  std::uint16_t type = 0;  // index of the member type's record
  std::uint16_t next = 0;
  std::uint16_t prev = 0;
  std::uint32_t offset = 0;  // of the member inside the object
};

inline constexpr std::uint32_t kFieldNodeCapacity = 10240;

FieldNode* fieldNodeAt(std::uint16_t index);
std::uint32_t fieldNodesUsed();
// Hands out the next node and its index; null when the pool is used up.
FieldNode* takeFieldNode(std::uint16_t* index);

}  // namespace datacompile
