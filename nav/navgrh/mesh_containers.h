#pragma once

#include <cstdint>

// The growable containers of 32-bit integers that the polygon mesh's checks,
// extraction and matching work with. Entries lie in one compiled-data block
// each; they grow by the mesh's capacity rule. No container checks an index.
namespace nav::navgrh {

namespace detail {

// A capacity c that must hold n entries: c when it does, else the larger of
// n and c + c / 10 + 10.
std::int32_t grownCapacity(std::int32_t c, std::int32_t n);

// The block of *items reallocated to exactly n entries, the kept part
// preserved (null for 0); false, with the block as it was, when the pool
// refuses or n is negative.
bool resizeEntries(void** items, std::int32_t n, std::size_t entrySize);
template <typename T>
bool resizeEntries(T** items, std::int32_t n) {
  void* block = *items;
  if (!resizeEntries(&block, n, sizeof(T))) return false;
  *items = static_cast<T*>(block);
  return true;
}
void freeEntries(void* items);

}  // namespace detail

// The sum of n entries (0 for n <= 0), and the largest of start and n entries.
std::int64_t sumOf(std::int32_t n, const std::int32_t* entries);
std::int32_t largestOf(std::int32_t start, std::int32_t n, const std::int32_t* entries);

// One flag per element: 0 clear, anything else set.
struct FlagArray {
  FlagArray() = default;
  FlagArray(const FlagArray&) = delete;
  FlagArray& operator=(const FlagArray&) = delete;
  ~FlagArray() { destroy(); }

  // All fields 0, for a container whose block is not its own any more.
  void init() { capacity = count = 0, entries = nullptr; }
  void destroy();
  bool isValid() const;
  bool resize(std::int32_t n);
  bool reserve(std::int32_t n) { return resize(detail::grownCapacity(capacity, n)); }
  bool shrinkToFit() { return resize(count); }
  void clear();
  bool reset(std::int32_t n);
  // False, leaving the flags reset, for a listed index outside [0, n).
  bool resetFromList(std::int32_t n, std::int32_t listCount, const std::int32_t* list);
  std::int32_t get(std::int32_t i) const { return entries[i]; }
  void set(std::int32_t i, std::int32_t value) { entries[i] = value; }

  std::int32_t capacity = 0;
  std::int32_t count = 0;
  std::int32_t* entries = nullptr;
};

// Elements 0 .. count - 1 of one numbering to 0 .. targetCount - 1 of
// another; -1 for an element without image.
struct IndexMap {
  IndexMap() = default;
  IndexMap(const IndexMap&) = delete;
  IndexMap& operator=(const IndexMap&) = delete;
  ~IndexMap() { destroy(); }

  void init() { capacity = count = targetCount = 0, entries = nullptr; }
  void destroy();
  bool isValid() const;
  bool resize(std::int32_t n);
  bool reserve(std::int32_t n) { return resize(detail::grownCapacity(capacity, n)); }
  bool shrinkToFit() { return resize(count); }
  void fill();
  bool reset(std::int32_t n, std::int32_t targets);
  bool copyFrom(const IndexMap& other);
  // Set flags numbered in order, clear ones -1.
  bool compactFromFlags(const FlagArray& flags);
  // Of two elements with one image, the larger wins.
  bool invert(const IndexMap& other);
  // first, then second.
  bool compose(const IndexMap& first, const IndexMap& second);
  std::int32_t get(std::int32_t i) const { return entries[i]; }
  void set(std::int32_t i, std::int32_t value) { entries[i] = value; }
  std::int32_t apply(std::int32_t i) const { return i == -1 ? -1 : entries[i]; }
  bool isTotal() const;

  std::int32_t capacity = 0;
  std::int32_t count = 0;
  std::int32_t targetCount = 0;
  std::int32_t* entries = nullptr;
};

// First in, first out, without wrap-around: the caller reserves the room.
struct IndexQueue {
  IndexQueue() = default;
  IndexQueue(const IndexQueue&) = delete;
  IndexQueue& operator=(const IndexQueue&) = delete;
  ~IndexQueue() { destroy(); }

  void init() { capacity = head = tail = 0, entries = nullptr; }
  void destroy();
  bool isValid() const;
  bool resize(std::int32_t n);
  bool reserve(std::int32_t n) { return resize(detail::grownCapacity(capacity, n)); }
  bool shrinkToFit() { return resize(tail); }
  void clear() { head = tail = 0; }
  bool isEmpty() const { return head == tail; }
  bool isFull() const { return tail == capacity; }
  void push(std::int32_t value) { entries[tail++] = value; }
  std::int32_t pop() { return entries[head++]; }

  std::int32_t capacity = 0;
  std::int32_t head = 0;
  std::int32_t tail = 0;
  std::int32_t* entries = nullptr;
};

}  // namespace nav::navgrh
