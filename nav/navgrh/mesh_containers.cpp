/*
 * Provides the growable integer arrays used in mesh work: flags, index maps where -1 means no
 * target, and a queue. Their storage comes from the datacompile block functions through the shared
 * helpers in detail, and failure is reported by returning false. The map operations build on one
 * another: flags are compacted into a map, which can then be inverted or composed with another.
 */
#include "nav/navgrh/mesh_containers.h"

#include <algorithm>

#include "datacompile/block/block.h"

namespace nav::navgrh {

namespace detail {

std::int32_t grownCapacity(std::int32_t c, std::int32_t n) {
  if (c >= n) return c;
  // Grows by a tenth plus 10, so repeated appends do not reallocate each time: 100 entries asked
  // for 101 become 120, while 0 asked for 50 become 50. The sum is 64-bit because it could
  // overflow near INT32_MAX.
  std::int64_t grown = std::int64_t{c} + c / 10 + 10;
  return grown < n ? n : static_cast<std::int32_t>(std::min<std::int64_t>(grown, INT32_MAX));
}

bool resizeEntries(void** items, std::int32_t n, std::size_t entrySize) {
  if (n < 0) return false;
  if (n == 0) {
    freeEntries(*items);
    *items = nullptr;
    return true;
  }
  void* block = *items ? datacompile::reallocBlock(*items, entrySize * static_cast<std::size_t>(n))
                       : datacompile::allocBlock(entrySize * static_cast<std::size_t>(n));
  // On failure *items is not overwritten, and the callers leave their capacity and count as they
  // were.
  if (!block) return false;
  *items = block;
  return true;
}

void freeEntries(void* items) {
  if (items) datacompile::freeBlock(items);
}

}  // namespace detail

std::int64_t sumOf(std::int32_t n, const std::int32_t* entries) {
  std::int64_t sum = 0;
  for (std::int32_t i = 0; i < n; ++i) sum += entries[i];
  return sum;
}

// start is a floor as well as the result for an empty list.
std::int32_t largestOf(std::int32_t start, std::int32_t n, const std::int32_t* entries) {
  for (std::int32_t i = 0; i < n; ++i) start = std::max(start, entries[i]);
  return start;
}

void FlagArray::destroy() {
  detail::freeEntries(entries);
  init();
}

bool FlagArray::isValid() const { return capacity >= count && count >= 0 && (count == 0 || entries); }

bool FlagArray::resize(std::int32_t n) {
  if (!detail::resizeEntries(&entries, n)) return false;
  capacity = n;
  // Shrinking cuts off the entries past n; growing leaves count alone and adds only room.
  count = std::min(count, n);
  return true;
}

void FlagArray::clear() { std::fill(entries, entries + count, 0); }

bool FlagArray::reset(std::int32_t n) {
  if (!reserve(n)) return false;
  count = n;
  clear();
  return true;
}

bool FlagArray::resetFromList(std::int32_t n, std::int32_t listCount, const std::int32_t* list) {
  if (!reset(n)) return false;
  // The whole list is checked before a flag is set, so a bad index leaves all n flags at 0.
  // Duplicates are harmless.
  for (std::int32_t i = 0; i < listCount; ++i)
    if (list[i] < 0 || list[i] >= n) return false;
  for (std::int32_t i = 0; i < listCount; ++i) entries[list[i]] = 1;
  return true;
}

void IndexMap::destroy() {
  detail::freeEntries(entries);
  init();
}

bool IndexMap::isValid() const { return capacity >= count && count >= 0 && (count == 0 || entries); }

bool IndexMap::resize(std::int32_t n) {
  if (!detail::resizeEntries(&entries, n)) return false;
  capacity = n;
  count = std::min(count, n);
  return true;
}

void IndexMap::fill() { std::fill(entries, entries + count, -1); }

bool IndexMap::reset(std::int32_t n, std::int32_t targets) {
  if (!reserve(n)) return false;
  count = n;
  targetCount = targets;
  fill();
  return true;
}

bool IndexMap::copyFrom(const IndexMap& other) {
  if (!reserve(other.count)) return false;
  std::copy(other.entries, other.entries + other.count, entries);
  count = other.count;
  targetCount = other.targetCount;
  return true;
}

bool IndexMap::compactFromFlags(const FlagArray& flags) {
  if (!reserve(flags.count)) return false;
  count = flags.count;
  std::int32_t next = 0;
  // Flags 1, 0, 1, 1 become 0, -1, 1, 2 with a targetCount of 3, keeping the order of the flagged
  // entries.
  for (std::int32_t i = 0; i < count; ++i) entries[i] = flags.entries[i] ? next++ : -1;
  targetCount = next;
  return true;
}

bool IndexMap::invert(const IndexMap& other) {
  // The map 0, -1, 1, 2 with 3 targets inverts to 0, 2, 3 with 4. Targets nobody maps to stay -1,
  // and of several sources the last wins. other must be a different map, as reset overwrites the
  // entries first.
  if (!reset(other.targetCount, other.count)) return false;
  for (std::int32_t i = 0; i < other.count; ++i)
    if (other.entries[i] != -1) entries[other.entries[i]] = i;
  return true;
}

bool IndexMap::compose(const IndexMap& first, const IndexMap& second) {
  if (!reserve(first.count)) return false;
  count = first.count;
  targetCount = second.targetCount;
  // Each target of first must be a valid index into second. A -1 in either map carries through: 2,
  // -1, 0 followed by 5, 6, -1 gives -1, -1, 5.
  for (std::int32_t i = 0; i < count; ++i) entries[i] = first.entries[i] == -1 ? -1 : second.entries[first.entries[i]];
  return true;
}

// An empty map counts as total.
bool IndexMap::isTotal() const { return std::find(entries, entries + count, -1) == entries + count; }

void IndexQueue::destroy() {
  detail::freeEntries(entries);
  init();
}

bool IndexQueue::isValid() const { return capacity >= tail && tail >= head && head >= 0 && (capacity == 0 || entries); }

bool IndexQueue::resize(std::int32_t n) {
  if (!detail::resizeEntries(&entries, n)) return false;
  capacity = n;
  // tail is cut before head so that head <= tail still holds: head 5 and tail 8 resized to 3 both
  // become 3, an empty queue.
  tail = std::min(tail, n);
  head = std::min(head, tail);
  return true;
}

}  // namespace nav::navgrh
