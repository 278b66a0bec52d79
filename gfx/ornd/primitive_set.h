#pragma once

#include <cstdint>
#include <mutex>

#include "gfx/ornd/primitive.h"

namespace ornd {

// Primitives drawn together. The set does not own them: an owner removes its
// primitive when it no longer wants it drawn, and deleting one removes it.
class PrimitiveSet {
 public:
  PrimitiveSet() = default;
  // Lets every primitive go without deleting it.
  ~PrimitiveSet();

  // Ignored for a dummy or a primitive already in a set.
  void add(Primitive* primitive);
  // Only for a primitive of this set.
  void remove(Primitive* primitive);
  // Every primitive in list order, under the set's lock.
  void drawAll(const gfx::Camera* context);
  std::uint32_t size();
  Primitive* first() const { return list_.head(); }

 private:
  PrimitiveList list_;
  std::recursive_mutex lock_;
};

struct SetName;
using SetNameList = cstl::ExclusiveBidirectionalList<SetName>;

struct SetName : SetNameList::Item {
  static constexpr std::uint32_t kMaxLength = 31;
  std::uint32_t key;
  char name[kMaxLength + 1];
};

// The manager's set, with the registry of set names that "ornd addset" and
// "ornd remset" edit. Drawing does not consult the registry.
class DefaultSet : public PrimitiveSet {
 public:
  ~DefaultSet();

  // Names are cut to 31 characters; a name held already changes nothing.
  // False when the entry cannot be had.
  bool addName(const char* name);
  void removeName(const char* name);
  bool hasName(const char* name) const;
  std::uint32_t nameCount() const { return names_.count(); }

 private:
  SetName* find(const char* name) const;

  SetNameList names_;
};

}  // namespace ornd
