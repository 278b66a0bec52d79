#pragma once

#include <cstdint>

#include "datacompile/type/describe.h"

namespace gfx {

struct SceneNode;

// One name of the index: its values are values[first .. first + count).
struct NodeNameEntry {
  static constexpr const char* kRttiName = "gfx::NodeNameEntry";
  template <typename F>
  static void fields(F& f) {
    f(&NodeNameEntry::name, &NodeNameEntry::first, &NodeNameEntry::count);
  }

  const char* name;
  std::uint32_t first;
  std::uint32_t count;
};

class NodeNameIndex;

// Walks the values of one run of equally named entries, in entry order.
struct NodeNameIterator {
  const char* name = nullptr;
  SceneNode* const* value = nullptr;
  bool end = true;
  std::uint32_t entry = 0;
  std::uint32_t lastEntry = 0;
  std::int32_t position = -1;
  const NodeNameIndex* index = nullptr;

  SceneNode* get() const { return end ? nullptr : *value; }
  // Past the last value of the run's last entry the end flag is set.
  void next();
};

// The nodes of a tree by name: entries sorted by name (bytes as signed
// characters, letter case significant); several entries may share a name.
// A loaded index is trusted for its order only: a value past the array or a
// null name is never followed.
class NodeNameIndex {
 public:
  static constexpr const char* kRttiName = "gfx::NodeNameIndex";
  // Names up to this length are found through findAllByCopy.
  static constexpr std::uint32_t kMaxNameLength = 128;
  template <typename F>
  static void fields(F& f) {
    f(&NodeNameIndex::valueCount, datacompile::counted(&NodeNameIndex::values, &NodeNameIndex::valueCount),
      &NodeNameIndex::entryCount, datacompile::counted(&NodeNameIndex::entries, &NodeNameIndex::entryCount));
  }

  NodeNameIterator findAll(const char* name) const;
  // The name is copied first; a longer name is not found.
  NodeNameIterator findAllByCopy(const char* name) const;
  // The same search ordered by cstl::compareStrings.
  NodeNameIterator findAllPrefixOrdered(const char* name) const;
  // The first node of that name, or null.
  SceneNode* findFirst(const char* name) const { return findAll(name).get(); }

  std::uint32_t valueCount = 0;
  SceneNode** values = nullptr;
  std::uint32_t entryCount = 0;
  NodeNameEntry* entries = nullptr;

 private:
  friend struct NodeNameIterator;
  NodeNameIterator search(const char* name, int (*compare)(const char*, const char*)) const;
};

}  // namespace gfx
