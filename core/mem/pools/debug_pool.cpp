/*
 * Surrounds each block of a wrapped pool with guard text, a header and a trailer, so that damage
 * and repeated frees can be noticed when the block comes back. An allocation gets a larger raw
 * block, lays it out with place, adds it to the live list with link and fills the user bytes. A
 * free checks the block, unlinks it, overwrites its bookkeeping with the deleted text and returns
 * the raw block. The live list and byte counts are guarded by lock_ and feed the leak report.
 */
#include "core/mem/pools/debug_pool.h"

#include <bit>
#include <cinttypes>
#include <cstring>

#include "core/crt/log_message.h"
#include "core/mem/address_poisoning.h"
#include "core/sys/image_base.h"

namespace mem::pools {

const char DebugPool::kClassName[] = "mem::pools::DebugPool";

namespace {

constexpr std::size_t H = DebugPool::kHeaderSize;
constexpr std::size_t T = DebugPool::kTrailerSize;
constexpr std::size_t G = DebugPool::kGranule;
constexpr std::size_t kTextLength = sizeof DebugPool::kGuardText - 1;
constexpr char kRule[] = "===============================================================================";
static_assert(sizeof kRule - 1 == 79);

inline std::size_t alignUp(std::size_t v, std::size_t a) { return (v + a - 1) & ~(a - 1); }
inline std::size_t layoutAlign(std::size_t align) { return align < G ? G : align; }

// The text starts anew at begin, so a check must start where the fill did; 20 bytes hold the 16
// characters and then the first 4 again.
void fillText(std::uint8_t* begin, const std::uint8_t* end, const char* text) {
  for (std::size_t i = 0; begin + i < end; ++i) begin[i] = static_cast<std::uint8_t>(text[i % kTextLength]);
}

DebugPool::Header* headerOf(void* user) { return reinterpret_cast<DebugPool::Header*>(static_cast<std::uint8_t*>(user) - H); }

std::uint8_t* trailerEnd(const DebugPool::Header* h) { return reinterpret_cast<std::uint8_t*>(h->trailer) + T; }

// A freed block's header reads as the deleted text.
bool isDeleted(const DebugPool::Header* h) { return std::memcmp(h, DebugPool::kDeletedText, kTextLength) == 0; }

// Both ends are read before the first fill, which runs over the header. The user bytes stay as
// they are, so a reallocation can still carry them over.
void markDeleted(DebugPool::Header* h, std::uint8_t* user, std::size_t size) {
  std::uint8_t* raw = h->raw;
  std::uint8_t* end = trailerEnd(h);
  fillText(raw, user, DebugPool::kDeletedText);
  fillText(user + size, end, DebugPool::kDeletedText);
}

}  // namespace

// With 8-byte pointers H is 32 and G is 8: 100 bytes take 32 + 104 + T at alignment 8, and 64 +
// 104 + T at alignment 64.
std::size_t DebugPool::rawSize(std::size_t size, std::size_t align) {
  std::size_t a = layoutAlign(align);
  return alignUp(size, G) + (a <= H ? H : a) + T;
}

// The sentinel points to itself, so link and unlink need no case for an empty list.
DebugPool::DebugPool(const PoolRef& wrapped, const char* name) : WrappingPool(wrapped, kClassName, name) {
  live_.next = &live_;
  live_.prev = &live_;
  live_.raw = nullptr;
  live_.trailer = nullptr;
}

DebugPool::~DebugPool() { reportLeaks(); }

// Conditions add up: after an address and a size are set, checkBreak wants both to match.
void DebugPool::setBreakAddress(std::uintptr_t address) {
  breakAddress_ = address;
  breakConditions_ |= kBreakAddress;
}

void DebugPool::setBreakSize(std::uint32_t size) {
  breakSize_ = size;
  breakConditions_ |= kBreakSize;
}

void DebugPool::setBreakNumber(std::uint32_t number) {
  breakNumber_ = number;
  breakConditions_ |= kBreakNumber;
}

void DebugPool::place(std::uint8_t* raw, std::uint8_t* user, std::size_t size, std::size_t align, CodeAddress addr,
                      std::uint32_t kind) {
  Header* h = headerOf(user);
  auto* t = reinterpret_cast<Trailer*>(user + alignUp(size, G));
  t->userSize = static_cast<std::uint32_t>(size);
  t->codeAddress = addr;
  // Numbers start at 0; a reallocated block is placed again and so gets a new one.
  t->allocNumber = allocCounter_.fetch_add(1, std::memory_order_relaxed);
  t->poolId = static_cast<std::uint16_t>(id());
  t->kind = static_cast<std::uint8_t>(kind & kKindMask);
  // Needs a power of two: 64 is kept as 6 and read back as 1 << 6.
  t->log2Align = static_cast<std::uint8_t>(std::countr_zero(align));
  h->raw = raw;
  h->trailer = t;
  fillText(raw, reinterpret_cast<std::uint8_t*>(h), kGuardText);
  fillText(user + size, reinterpret_cast<std::uint8_t*>(t), kGuardText);
}

// Runs after place, whose trailer supplies the size. With 8-byte pointers a 100-byte block counts
// 32 + 104 = 136, without trailer or front guard; unlink must subtract the same sum.
void DebugPool::link(Header* h) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  bytesInUse_ += H + alignUp(h->trailer->userSize, G);
  if (bytesInUse_ > peakBytes_) peakBytes_ = bytesInUse_;
  h->prev = &live_;
  h->next = live_.next;
  live_.next->prev = h;
  live_.next = h;
}

// Must run before markDeleted, which overwrites the links and trailer read here.
void DebugPool::unlink(Header* h) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  bytesInUse_ -= H + alignUp(h->trailer->userSize, G);
  h->prev->next = h->next;
  h->next->prev = h->prev;
}

// False when the block cannot be trusted at all (freed already).
bool DebugPool::checkBlock(Header* h, const std::uint8_t* user, const char* operation) {
  // Tested first, because a deleted header holds text in place of its pointers, which must not be
  // followed.
  if (isDeleted(h)) {
    crt::detail::logMessage("memory block 0x%08" PRIxPTR " of pool '%s' is already deleted (%s)\n",
                       reinterpret_cast<std::uintptr_t>(user), name(), operation);
    return false;
  }
  const Trailer* t = h->trailer;
  // Damage is only logged: the result stays true and the operation goes on.
  if (!isGuardIntact(h->raw, h) || !isGuardIntact(user + t->userSize, t))
    crt::detail::logMessage("memory guard damaged in pool '%s' (%s): codeAddr 0x%08" PRIxPTR " userAddr 0x%08" PRIxPTR
                       " userSize %u allocNumber %u\n",
                       name(), operation, sys::toImageOffset(t->codeAddress),
                       reinterpret_cast<std::uintptr_t>(user), t->userSize, t->allocNumber);
  return true;
}

void DebugPool::checkBreak(const Header* h, const std::uint8_t* user) {
  std::uint32_t c = breakConditions_;
  if (!c) return;
  const Trailer* t = h->trailer;
  if ((c & kBreakAddress) && reinterpret_cast<std::uintptr_t>(user) != breakAddress_) return;
  if ((c & kBreakNumber) && t->allocNumber != breakNumber_) return;
  if ((c & kBreakSize) && t->userSize != breakSize_) return;
  crt::detail::logMessage("memory break in pool '%s': codeAddr 0x%08" PRIxPTR " userAddr 0x%08" PRIxPTR
                     " userSize %u allocNumber %u\n",
                     name(), sys::toImageOffset(t->codeAddress), reinterpret_cast<std::uintptr_t>(user),
                     t->userSize, t->allocNumber);
}

void* DebugPool::doAllocate(std::size_t size, std::size_t align, CodeAddress addr, std::uint32_t kind) {
  // Zero has no set bit, so countr_zero would give the full width of size_t, too large for the
  // later shift.
  if (align == 0) align = 1;
  std::size_t a = layoutAlign(align);
  // The layout puts only the larger of H and a in front; counting both leaves at least G spare,
  // which covers rounding size up.
  if (size > kMaxRequest - (H + a + T)) return nullptr;
  auto* raw = static_cast<std::uint8_t*>(getWrappedPool()->allocate(rawSize(size, align), a, addr, kind));
  if (!raw) return nullptr;
  std::uint8_t* user = raw + (a <= H ? H : a);
  place(raw, user, size, align, addr, kind);
  Header* h = headerOf(user);
  link(h);
  checkBreak(h, user);
  std::memset(user, kNewFill, size);
  return user;
}

void DebugPool::doFree(void* block, CodeAddress addr, std::uint32_t kind) {
  auto* user = static_cast<std::uint8_t*>(block);
  Header* h = headerOf(user);
  if (!checkBlock(h, user, "free")) return;
  std::size_t size = h->trailer->userSize;
  // clang's AddressSanitizer poisons the cookie new[] keeps before an array;
  // freed, the whole block is the pool's again.
  mem::detail::unpoison(user, size);
  std::memset(user, kFreedFill, size);
  unlink(h);
  // Read before markDeleted wipes the header; the wrapped pool knows the block by this address,
  // not by the user's.
  std::uint8_t* raw = h->raw;
  markDeleted(h, user, size);
  getWrappedPool()->free(raw, addr, kind);
}

void* DebugPool::doReallocate(void* block, std::size_t size, std::size_t align, CodeAddress addr, std::uint32_t kind) {
  auto* user = static_cast<std::uint8_t*>(block);
  Header* h = headerOf(user);
  if (!checkBlock(h, user, "reallocate")) return nullptr;
  // Copied because markDeleted wipes both before the outcome is known.
  const Header savedHeader = *h;
  const Trailer saved = *h->trailer;
  // The layout follows the recorded alignment even when less is asked for now, so the data keeps
  // its offset from raw.
  std::size_t recorded = std::size_t{1} << saved.log2Align;
  std::size_t a = layoutAlign(recorded);
  if (size > kMaxRequest - (H + a + T)) return nullptr;
  if (align > recorded) {
    // The block's layout was made for a smaller alignment: move it.
    void* moved = doAllocate(size, align, addr, kind);
    if (!moved) return nullptr;
    std::memcpy(moved, block, size < saved.userSize ? size : saved.userSize);
    doFree(block, addr, kind);
    return moved;
  }
  unlink(h);
  std::uint8_t* raw = h->raw;
  // Marking comes before the call, since on success the old memory belongs to the wrapped pool
  // again.
  markDeleted(h, user, saved.userSize);
  auto* newRaw = static_cast<std::uint8_t*>(getWrappedPool()->reallocate(raw, rawSize(size, recorded), a, addr, kind));
  // Relies on the wrapped pool leaving the block in place when it fails; pointers, trailer and
  // guards are rebuilt and the block is live again.
  if (!newRaw) {
    h->raw = savedHeader.raw;
    h->trailer = savedHeader.trailer;
    *h->trailer = saved;
    fillText(raw, reinterpret_cast<std::uint8_t*>(h), kGuardText);
    fillText(user + saved.userSize, reinterpret_cast<std::uint8_t*>(h->trailer), kGuardText);
    link(h);
    return nullptr;
  }
  // The wrapped pool carried the data over at this offset; bytes gained by growing are not filled
  // with kNewFill.
  std::uint8_t* newUser = newRaw + (user - raw);
  place(newRaw, newUser, size, recorded, addr, kind);
  Header* nh = headerOf(newUser);
  link(nh);
  checkBreak(nh, newUser);
  return newUser;
}

void DebugPool::reportLeaks() {
  // Held through the whole walk, so that no block leaves the list under it.
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (live_.next == &live_) {
    crt::detail::logMessage("No memory leaks found in pool '%s'\n", name());
    return;
  }
  crt::detail::logMessage("%s\n= MEMORY LEAKS FOUND IN POOL '%s':\n", kRule, name());
  crt::detail::logMessage("= codeAddr is relative to the executable's load base: addr2line -f -C -e <executable> <codeAddr>\n");
  crt::detail::logMessage("   codeAddr |   userAddr |   userSize | allocNumber | type \n");
  for (Header* h = live_.next; h != &live_; h = h->next) {
    const Trailer* t = h->trailer;
    crt::detail::logMessage(" 0x%08" PRIxPTR " | 0x%08" PRIxPTR " | %10u | %11u | %u \n", sys::toImageOffset(t->codeAddress),
                       reinterpret_cast<std::uintptr_t>(h) + H, t->userSize, t->allocNumber, t->kind);
  }
  crt::detail::logMessage("%s\n", kRule);
}

bool DebugPool::hasLeaks() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return live_.next != &live_;
}

std::size_t DebugPool::bytesInUse() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return bytesInUse_;
}

std::size_t DebugPool::peakBytes() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return peakBytes_;
}

void DebugPool::visitLiveBlocks(LiveBlockVisitor& visitor) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  for (Header* h = live_.next; h != &live_; h = h->next) {
    const Trailer* t = h->trailer;
    LiveBlock b;
    b.raw = h->raw;
    b.rawBytes = static_cast<std::size_t>(trailerEnd(h) - h->raw);
    b.user = reinterpret_cast<std::uint8_t*>(h) + H;
    b.userSize = t->userSize;
    // This is the alignment asked for, which may be below the one used: a request for 1 reads 1
    // though it was laid out at G.
    b.alignment = std::size_t{1} << t->log2Align;
    b.kind = t->kind;
    b.codeAddress = t->codeAddress;
    b.allocNumber = t->allocNumber;
    visitor.visitLiveBlock(b);
  }
}

// An empty range counts as intact: the front one is empty for alignments up to H, the back one for
// sizes that are multiples of G. With G of 8, 100 bytes leave 4 guard bytes behind.
bool DebugPool::isGuardIntact(const void* begin, const void* end) {
  const auto* p = static_cast<const std::uint8_t*>(begin);
  for (std::size_t i = 0; p + i < end; ++i)
    if (p[i] != static_cast<std::uint8_t>(kGuardText[i % kTextLength])) return false;
  return true;
}

}  // namespace mem::pools
