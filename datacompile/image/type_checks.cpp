/*
 * Tests stored pointers against the image's bounds and its block table, reading the image without
 * writing to it. target() comes first: it turns a field into an offset from the image start, which
 * typedTarget(), stringTarget() and rawTarget() then judge by the block that blockAt() finds
 * there. objectTarget() runs that sequence itself, since the block decides what its pointer may
 * be. Refusals go through fail(), which keeps the first reason and field offset and returns false
 * for the caller to pass on.
 */
#include "datacompile/image/type_checks.h"

#include <cstring>

namespace datacompile::detail {

static_assert(sizeof(void*) == 8, "stored pointers are read as 8-byte fields");

bool CheckContext::fail(const char* why, const void* at) {
  if (!problem_) {
    problem_ = why;
    problemAt_ = static_cast<std::uint64_t>(static_cast<const std::byte*>(at) - image_);
  }
  return false;
}

bool CheckContext::target(const std::byte* field, std::uint64_t count, std::size_t size, std::size_t alignment,
                          bool counted, std::uint64_t* at) {
  *at = 0;
  std::uint64_t stored;
  std::memcpy(&stored, field, sizeof stored);
  if (stored == 0) return !counted || count == 0 || fail("a null pointer with a count", field);
  std::int64_t to;
  // Offsets count from the field itself: a field at 256 with a decoded offset of 32 gives 288. The
  // sum is signed, so a target before the image start is negative and fails the lower bound. A
  // target equal to length_ passes here, but leaves room for zero bytes only.
  if (__builtin_add_overflow(field - image_, decodeStoredOffset(stored), &to) ||
      to < static_cast<std::int64_t>(dataStart_) || static_cast<std::uint64_t>(to) > length_)
    return fail("a pointer outside the image's data", field);
  std::uint64_t bytes;
  if (__builtin_mul_overflow(count, static_cast<std::uint64_t>(size), &bytes) ||
      bytes > length_ - static_cast<std::uint64_t>(to))
    return fail("a pointer whose target runs past the image", field);
  // Tests the final address, because the image's own base contributes to the alignment.
  if ((reinterpret_cast<std::uintptr_t>(image_) + static_cast<std::uint64_t>(to)) % alignment != 0)
    return fail("a misaligned pointer", field);
  *at = static_cast<std::uint64_t>(to);
  return true;
}

bool CheckContext::typedTarget(const std::byte* field, std::uint64_t at, std::uint64_t count,
                               const RttiRecord* wanted) {
  if (!wanted) return fail("a pointer to a type the type table lacks", field);
  const BlockInfo* b = blockAt(at);
  if (!b || !b->record) return fail("a typed pointer into data of no known type", field);
  std::uint64_t inner = at - b->start;
  if (b->record == wanted) {
    if (inner % wanted->size != 0) return fail("a pointer between two objects", field);
    if (count > (b->size - inner) / wanted->size) return fail("a counted pointer that runs past its block", field);
    return true;
  }
  // Bases and members lie a whole holder apart, so stepping by the wanted size would miss them;
  // just a single one can be pointed at. With holders of 32 bytes, inner 72 asks holdsAt() about
  // offset 8.
  if (count != 1) return fail("a counted pointer into objects of another type", field);
  const RttiRecord* holder = b->record;
  if (!holder->checks->holdsAt(inner % holder->size, wanted->rttiDef))
    return fail("a pointer to no object of its type", field);
  return true;
}

bool CheckContext::stringTarget(const std::byte* field, std::uint64_t at, std::size_t charSize) {
  const BlockInfo* b = blockAt(at);
  if (!b) return fail("a string outside every block", field);
  // Relocation changes bytes of typed blocks, which could take a terminator away.
  if (b->record) return fail("a string inside typed objects", field);
  std::uint64_t end = b->start + b->size;
  if (charSize == 1) {
    if (!std::memchr(image_ + at, 0, end - at)) return fail("a string without its terminator", field);
    return true;
  }
  for (std::uint64_t i = at; i + charSize <= end; i += charSize) {
    char16_t c;
    std::memcpy(&c, image_ + i, sizeof c);
    if (c == 0) return true;
  }
  return fail("a string without its terminator", field);
}

bool CheckContext::rawTarget(const std::byte* field, std::uint64_t at, std::uint64_t bytes) {
  // The running system writes into such runs: overlapping typed objects they
  // would overwrite what relocation made there.
  const BlockInfo* b = blockAt(at);
  if (!b || b->record) return fail("a run of values outside the raw data", field);
  // blockAt() found `at` inside the block, so the subtraction cannot wrap.
  if (bytes > b->start + b->size - at) return fail("a run of values past its block of raw data", field);
  return true;
}

bool CheckContext::objectTarget(const std::byte* field) {
  std::uint64_t at = 0;
  // The type is still unknown, so size and alignment of 1 test the range alone.
  if (!target(field, 1, 1, 1, false, &at)) return false;
  if (at == 0) return true;
  const BlockInfo* b = blockAt(at);
  if (!b) return fail("an object pointer outside every block", field);
  // A char pointer has this pointer's key: into raw data it is a string.
  if (!b->record) return stringTarget(field, at, 1);
  if ((at - b->start) % b->record->size != 0) return fail("an object pointer between two objects", field);
  return true;
}

// Binary search that needs blocks_ sorted by start. With starts 64, 128 and 256, offset 200 ends
// at low 2, picking the block at 128; if that is 64 bytes long it ends at 192, and the result is
// null.
const BlockInfo* CheckContext::blockAt(std::uint64_t offset) const {
  std::uint32_t low = 0, high = blockCount_;
  while (low < high) {
    std::uint32_t middle = (low + high) / 2;
    if (blocks_[middle].start <= offset)
      low = middle + 1;
    else
      high = middle;
  }
  if (low == 0) return nullptr;
  const BlockInfo* b = &blocks_[low - 1];
  return offset < b->start + b->size ? b : nullptr;
}

}  // namespace datacompile::detail
