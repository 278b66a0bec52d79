#pragma once

#include <cstdint>

namespace datacompile {

class FieldVisitor;
struct FieldNode;
namespace detail {
struct TypeChecks;
}

// Turns the stored offsets of one freshly loaded object into pointers and
// reports its members to the parent visit.
using FixupFunction = void (*)(void* object, FieldVisitor* parent);
// Releases what loading made for one object.
using UndoFunction = void (*)(void* object);
// Finishes one object in a load pass.
using PassHandler = void (*)(void* object);

// Ends of a member chain: not built yet, and built without members.
inline constexpr std::uint16_t kChainNotBuilt = 0xFFFF;
inline constexpr std::uint16_t kNoFieldNode = 0xFFF0;

// One entry of the run-time type table.
struct RttiRecord {
  std::uint32_t rttiDef = 0;
  FixupFunction fixup = nullptr;
  UndoFunction undo = nullptr;
  PassHandler passHandler = nullptr;
  // Low byte: the passes (bits 0 to 7) of this type's own handler. High byte:
  // the passes that some member needs, at any depth.
  std::uint16_t passFlags = 0;
  std::uint32_t size = 0;
  // Objects met by the latest relocation or release.
  std::uint16_t instanceCount = 0;
  std::uint16_t firstNode = kChainNotBuilt;
  std::uint16_t lastNode = kChainNotBuilt;
  // What the relocator checks before it trusts an object of this type. An
  // image holding blocks of a record registered without them is refused.
  std::uint32_t alignment = 1;
  const detail::TypeChecks* checks = nullptr;
  std::uint32_t mark = 0;  // scratch of the image checks

  void countInstance() { ++instanceCount; }
  bool chainBuilt() const { return firstNode != kChainNotBuilt; }
  // The nodes at the chain's ends; null for a chain without members or not built.
  const FieldNode* firstField() const;
  const FieldNode* lastField() const;
};

}  // namespace datacompile
