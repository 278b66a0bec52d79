/*
 * Looks up scene nodes by name with a binary search over sorted entries. The public finders hand
 * search a comparison function; search widens a hit to the whole run of equal names and returns an
 * iterator already moved to its first value. The iterator reads the arrays through its index
 * pointer, so the index has to outlive it.
 */
#include "gfx/effects/node_name_index.h"

#include <cstring>

#include "core/cstl/strings.h"
#include "datacompile/type/compiled_type.h"
#include "gfx/scene/scene_node.h"

DATACOMPILE_REGISTER(gfx::NodeNameIndex);

namespace gfx {

namespace {
const char* nameOf(const NodeNameEntry& e) { return e.name ? e.name : ""; }
}  // namespace

void NodeNameIterator::next() {
  if (end) return;
  for (;;) {
    const NodeNameEntry& e = index->entries[entry];
    ++position;
    // The 64-bit sum keeps a large first from wrapping round to a small, seemingly valid position.
    if (static_cast<std::uint32_t>(position) < e.count && index->values &&
        std::uint64_t{e.first} + position < index->valueCount) {
      value = &index->values[e.first + position];
      return;
    }
    if (entry == lastEntry) {
      end = true;
      value = nullptr;
      return;
    }
    ++entry;
    position = -1;
  }
}

NodeNameIterator NodeNameIndex::search(const char* name, int (*compare)(const char*, const char*)) const {
  NodeNameIterator it;
  it.index = this;
  it.name = name;
  if (!name || entryCount == 0 || !entries) return it;
  // The last entry whose name is not greater than the text.
  std::uint32_t low = 0, high = entryCount;
  // Low ends one past the last entry not greater than the name: for "b" in a, b, b, c it ends at
  // 3, making entry 2 the candidate.
  while (low < high) {
    std::uint32_t mid = low + (high - low) / 2;
    if (compare(nameOf(entries[mid]), name) <= 0)
      low = mid + 1;
    else
      high = mid;
  }
  if (low == 0 || cstl::strCompare(nameOf(entries[low - 1]), name) != 0) return it;
  std::uint32_t last = low - 1, first = last;
  while (first > 0 && cstl::strCompare(nameOf(entries[first - 1]), name) == 0) --first;
  while (last + 1 < entryCount && cstl::strCompare(nameOf(entries[last + 1]), name) == 0) ++last;
  it.entry = first;
  it.lastEntry = last;
  it.position = -1;
  it.end = false;
  it.next();
  return it;
}

NodeNameIterator NodeNameIndex::findAll(const char* name) const { return search(name, cstl::strCompare); }

NodeNameIterator NodeNameIndex::findAllPrefixOrdered(const char* name) const {
  return search(name, cstl::compareStrings);
}

NodeNameIterator NodeNameIndex::findAllByCopy(const char* name) const {
  char copy[kMaxNameLength + 1];
  NodeNameIterator none;
  none.index = this;
  // The length scan stops after 129 characters, so an overlong name is turned away without being
  // read to its end.
  if (!name || strnlen(name, kMaxNameLength + 1) > kMaxNameLength) return none;
  cstl::copyStringBounded(copy, name, sizeof copy);
  NodeNameIterator it = search(copy, cstl::strCompare);
  it.name = name;  // the copy does not outlive this call
  return it;
}

}  // namespace gfx
