/*
 * Decodes stored blocks and undoes their filters. decodeBlock wraps source and destination in two
 * bounded cursors, hands them to the decoder for the block's kind, and accepts the result only
 * when both cursors end exactly. The cursors do the bounds checks, so the decoders just pass on a
 * false. Filters work separately, in place, on bytes that keep their length.
 */
#include "fs/archive/block_codec.h"

#include <algorithm>
#include <cstring>

#include "fs/archive/archive_format.h"

namespace fs::async::gamearchive {

namespace {

constexpr std::uint8_t kLiteralRunLimit = 0xC0;  // bytes up to it stand for themselves
constexpr std::uint32_t kVarNumberBytes = 4;

// Reads forward and stops at the end: take and peek return false there and leave the target byte
// unset.
class Input {
 public:
  Input(const std::uint8_t* p, std::uint32_t n) : p_(p), end_(p + n) {}
  bool empty() const { return p_ == end_; }
  bool take(std::uint8_t* b) {
    if (p_ == end_) return false;
    *b = *p_++;
    return true;
  }
  bool peek(std::uint8_t* b) const {
    if (p_ == end_) return false;
    *b = *p_;
    return true;
  }

 private:
  const std::uint8_t* p_;
  const std::uint8_t* end_;
};

// Writes forward within the block. Each method checks the room first and writes nothing when it
// returns false.
class Output {
 public:
  Output(std::uint8_t* p, std::uint32_t n) : begin_(p), p_(p), end_(p + n) {}
  bool full() const { return p_ == end_; }
  bool put(std::uint8_t b) {
    if (p_ == end_) return false;
    *p_++ = b;
    return true;
  }
  bool fill(std::uint8_t b, std::uint32_t n) {
    // The length is compared with the room left instead of being added to the pointer, which could
    // pass the end of the buffer.
    if (n > std::uint32_t(end_ - p_)) return false;
    std::memset(p_, b, n);
    p_ += n;
    return true;
  }
  // The source range stands whole before the copy and inside this block.
  bool copyBack(std::uint32_t distance, std::uint32_t length) {
    // A distance of at least the length keeps the two ranges apart, as memcpy requires: distance 4
    // allows length 4 but not 6.
    if (length == 0 || distance < length || distance > std::uint32_t(p_ - begin_)) return false;
    if (length > std::uint32_t(end_ - p_)) return false;
    std::memcpy(p_, p_ - distance, length);
    p_ += length;
    return true;
  }

 private:
  std::uint8_t* begin_;
  std::uint8_t* p_;
  std::uint8_t* end_;
};

// Each byte adds seven bits at the low end: 0x81 0x00 gives 1, then 1 * 128 + 0 = 128. Four bytes
// hold 28 bits, so the value cannot overflow.
bool readVarNumber(Input& in, std::uint32_t* value) {
  std::uint32_t v = 0;
  for (std::uint32_t i = 0; i < kVarNumberBytes; ++i) {
    std::uint8_t b;
    if (!in.take(&b)) return false;
    bool more = (b & 0x80) != 0;
    // The fourth byte always ends the number; a writer keeps it below 0x80.
    if (more && i + 1 == kVarNumberBytes) return false;
    v = v << 7 | (b & 0x7F);
    if (!more) break;
  }
  *value = v;
  return true;
}

bool decodeRunLength(Output& out, Input& in) {
  std::uint8_t b;
  while (in.take(&b)) {
    if (b <= kLiteralRunLimit) {
      if (!out.put(b)) return false;
      continue;
    }
    std::uint8_t value;
    // The excess over 0xC0 is the run length, so 0xC5 0x00 gives five zeros and the longest run is
    // 63. A single byte above 0xC0 has to be stored as a run of one.
    if (!in.take(&value) || !out.fill(value, b - kLiteralRunLimit)) return false;
  }
  return true;
}

bool decodeVarDictionary(Output& out, Input& in) {
  std::uint8_t escape;
  // Without even an escape byte the input is valid only for a block of no bytes.
  if (!in.take(&escape)) return out.full();
  std::uint8_t c;
  while (in.take(&c)) {
    if (c != escape) {
      if (!out.put(c)) return false;
      continue;
    }
    std::uint8_t next;
    // The byte is only peeked at because it may already be the first byte of the length. Zero is
    // free to mean the escape byte itself, since a copy of length 0 is refused.
    if (!in.peek(&next)) return false;
    if (next == 0) {
      in.take(&next);
      if (!out.put(escape)) return false;
      continue;
    }
    std::uint32_t length, distance;
    if (!readVarNumber(in, &length) || !readVarNumber(in, &distance)) return false;
    if (!out.copyBack(distance, length)) return false;
  }
  return true;
}

bool decodeFixedDictionary(Output& out, Input& in) {
  std::uint8_t escape;
  if (!in.take(&escape)) return out.full();
  std::uint8_t c;
  while (in.take(&c)) {
    if (c != escape) {
      if (!out.put(c)) return false;
      continue;
    }
    std::uint8_t n;
    if (!in.take(&n)) return false;
    // Here the byte is the whole length, 1 to 255, and 0 again stands for the escape byte itself.
    if (n == 0) {
      if (!out.put(escape)) return false;
      continue;
    }
    std::uint8_t lo, hi;
    if (!in.take(&lo) || !in.take(&hi)) return false;
    // The distance is stored low byte first: 0x10 0x01 is 272.
    if (!out.copyBack(std::uint32_t(lo) | std::uint32_t(hi) << 8, n)) return false;
  }
  return true;
}

}  // namespace

bool decodeBlock(std::uint32_t kind, std::uint8_t* dst, std::uint32_t decodedSize, const std::uint8_t* src,
                 std::uint32_t storedSize) {
  Output out(dst, decodedSize);
  Input in(src, storedSize);
  bool ok = false;
  switch (kind) {
    case kDecodeCopy:
      // A plain copy bypasses the cursors, so the equal sizes are what keeps it inside both
      // buffers.
      if (storedSize != decodedSize) return false;
      if (storedSize) std::memcpy(dst, src, storedSize);
      return true;
    case kDecodeRunLength: ok = decodeRunLength(out, in); break;
    case kDecodeVarDictionary: ok = decodeVarDictionary(out, in); break;
    case kDecodeFixedDictionary: ok = decodeFixedDictionary(out, in); break;
    default: return false;
  }
  // The input must end exactly where the block does.
  return ok && in.empty() && out.full();
}

bool applyFilter(std::uint32_t kind, std::uint8_t* bytes, std::uint32_t length, const std::uint8_t* key,
                 std::uint32_t keyLength) {
  switch (kind) {
    case kFilterInvert:
      for (std::uint32_t i = 0; i < length; ++i) bytes[i] = static_cast<std::uint8_t>(~bytes[i]);
      return true;
    case kFilterSwapPairs:
      // The last byte of an odd length has no partner and stays: of 5 bytes, 0 and 1 swap, 2 and 3
      // swap, 4 is left.
      for (std::uint32_t i = 0; i + 1 < length; i += 2) std::swap(bytes[i], bytes[i + 1]);
      return true;
    case kFilterReverse:
      std::reverse(bytes, bytes + length);
      return true;
    case kFilterXorKey:
      if (!key || keyLength == 0) return false;
      // The key repeats from its start: with 3 key bytes, byte 4 is combined with key[1].
      for (std::uint32_t i = 0, k = 0; i < length; ++i) {
        bytes[i] ^= key[k];
        if (++k == keyLength) k = 0;
      }
      return true;
    default: return false;
  }
}

}  // namespace fs::async::gamearchive
