/*
 * Hands out member-chain nodes in index order from a fixed array, and lets a record find its
 * chain's ends by index.
 */
#include "datacompile/rtti/field_node.h"

#include "datacompile/rtti/rtti_record.h"

namespace datacompile {

namespace {
FieldNode gNodes[kFieldNodeCapacity];
std::uint32_t gNodesUsed = 0;
}  // namespace

FieldNode* fieldNodeAt(std::uint16_t index) { return index < gNodesUsed ? &gNodes[index] : nullptr; }

std::uint32_t fieldNodesUsed() { return gNodesUsed; }

FieldNode* takeFieldNode(std::uint16_t* index) {
  if (gNodesUsed >= kFieldNodeCapacity) return nullptr;
  *index = static_cast<std::uint16_t>(gNodesUsed);
  return &gNodes[gNodesUsed++];
}

// Both end markers are at least kNoFieldNode, so one comparison rejects an unbuilt chain and an
// empty one.
const FieldNode* RttiRecord::firstField() const { return firstNode < kNoFieldNode ? fieldNodeAt(firstNode) : nullptr; }

const FieldNode* RttiRecord::lastField() const { return lastNode < kNoFieldNode ? fieldNodeAt(lastNode) : nullptr; }

}  // namespace datacompile
