/*
 * Turns a block of raw bytes into the stored form of one of four decoder kinds: plain copy,
 * run-length or one of two dictionary forms. The dictionary encoder scans forward once, looks up
 * each position among earlier ones with the same three-byte hash, and emits either a copy or a
 * literal. A position enters the hash chains only after it has been searched for, so it cannot
 * match itself. Output is appended, so a caller reusing a buffer clears it first.
 */
#include "tools/archive/block_encoder.h"

#include <algorithm>
#include <array>

#include "fs/archive/archive_format.h"
#include "fs/archive/block_codec.h"

namespace tools::archive {

namespace {

namespace ga = fs::async::gamearchive;

constexpr std::uint8_t kLiteralRunLimit = 0xC0;
constexpr std::uint32_t kMaxRun = 63;
constexpr std::uint32_t kHashBits = 16;
constexpr std::uint32_t kMaxProbes = 32;
constexpr std::uint32_t kMinMatch = 3;  // the hash covers three bytes
constexpr std::int32_t kNoPosition = -1;

// A count byte is 0xC0 plus the run, 0xC1 to 0xFF, which caps runs at 63. Bytes up to 0xC0 can
// therefore stand for themselves: five 0x41 become C5 41, two stay 41 41, and a lone 0xD0 must be
// written C1 D0.
void encodeRunLength(const std::uint8_t* src, std::uint32_t n, std::vector<std::uint8_t>* out) {
  for (std::uint32_t i = 0; i < n;) {
    std::uint8_t v = src[i];
    std::uint32_t run = 1;
    while (i + run < n && src[i + run] == v && run < kMaxRun) ++run;
    if (v <= kLiteralRunLimit && run <= 2) {
      out->insert(out->end(), run, v);
    } else {
      out->push_back(static_cast<std::uint8_t>(kLiteralRunLimit + run));
      out->push_back(v);
    }
    i += run;
  }
}

// Ties go to the lowest value, and a byte absent from the block means no literal needs escaping.
std::uint8_t rarestByte(const std::uint8_t* src, std::uint32_t n) {
  std::array<std::uint32_t, 256> counts{};
  for (std::uint32_t i = 0; i < n; ++i) ++counts[src[i]];
  return static_cast<std::uint8_t>(std::min_element(counts.begin(), counts.end()) - counts.begin());
}

std::uint32_t varNumberBytes(std::uint32_t v) { return v < (1u << 7) ? 1 : v < (1u << 14) ? 2 : v < (1u << 21) ? 3 : 4; }

// The two dictionary kinds differ in what a copy may span and what it costs.
struct DictionaryForm {
  bool fixed;
  std::uint32_t maxLength;
  std::uint32_t maxDistance;

  std::uint32_t cost(std::uint32_t length, std::uint32_t distance) const {
    return fixed ? 4 : 1 + varNumberBytes(length) + varNumberBytes(distance);
  }
};

// Greedy parse over hash chains of three-byte prefixes.
class DictionaryEncoder {
 public:
  DictionaryEncoder(const DictionaryForm& form, const std::uint8_t* src, std::uint32_t n)
      : form_(form), src_(src), n_(n), head_(1u << kHashBits, kNoPosition), prev_(n, kNoPosition) {}

  void encode(std::vector<std::uint8_t>* out) {
    if (n_ == 0) return;
    escape_ = rarestByte(src_, n_);
    out->push_back(escape_);
    for (std::uint32_t i = 0; i < n_;) {
      std::uint32_t length = 0, distance = 0;
      findMatch(i, &length, &distance);
      // A copy must be strictly shorter than the bytes it replaces: the fixed form needs 5 bytes
      // or more, while the variable one takes 4 bytes at distance 100 for a cost of 3.
      if (length > 0 && length > form_.cost(length, distance)) {
        putCopy(length, distance, out);
        // Positions inside the copy are entered too, so later matches may start there.
        for (std::uint32_t k = 0; k < length; ++k) insert(i + k);
        i += length;
      } else {
        putLiteral(src_[i], out);
        insert(i);
        ++i;
      }
    }
  }

 private:
  std::uint32_t hash(std::uint32_t i) const {
    std::uint32_t v = std::uint32_t(src_[i]) | std::uint32_t(src_[i + 1]) << 8 | std::uint32_t(src_[i + 2]) << 16;
    return (v * 2654435761u) >> (32 - kHashBits);
  }

  void insert(std::uint32_t i) {
    if (i + kMinMatch > n_) return;
    std::uint32_t h = hash(i);
    prev_[i] = head_[h];
    head_[h] = static_cast<std::int32_t>(i);
  }

  void findMatch(std::uint32_t i, std::uint32_t* bestLength, std::uint32_t* bestDistance) const {
    if (i + kMinMatch > n_) return;
    std::int32_t j = head_[hash(i)];
    // Chains run from newest to oldest, so distance only grows and the first one out of range ends
    // the search; the probe cap bounds the time on repetitive data. Equal hashes need not mean
    // equal bytes, hence the full comparison.
    for (std::uint32_t probe = 0; j != kNoPosition && probe < kMaxProbes; ++probe, j = prev_[j]) {
      std::uint32_t distance = i - static_cast<std::uint32_t>(j);
      if (distance > form_.maxDistance) break;
      // A copy reads its source as it stood: it may not run into itself.
      std::uint32_t limit = std::min({distance, n_ - i, form_.maxLength});
      std::uint32_t length = 0;
      while (length < limit && src_[j + length] == src_[i + length]) ++length;
      if (length > *bestLength) {
        *bestLength = length;
        *bestDistance = distance;
      }
    }
  }

  void putLiteral(std::uint8_t b, std::vector<std::uint8_t>* out) const {
    out->push_back(b);
    // A copy's length never starts with a 0 byte, so escape then 0 can only mean the literal.
    if (b == escape_) out->push_back(0);
  }

  void putCopy(std::uint32_t length, std::uint32_t distance, std::vector<std::uint8_t>* out) const {
    out->push_back(escape_);
    if (form_.fixed) {
      out->push_back(static_cast<std::uint8_t>(length));
      out->push_back(static_cast<std::uint8_t>(distance));
      out->push_back(static_cast<std::uint8_t>(distance >> 8));
    } else {
      appendVarNumber(length, out);
      appendVarNumber(distance, out);
    }
  }

  DictionaryForm form_;
  const std::uint8_t* src_;
  std::uint32_t n_;
  std::uint8_t escape_ = 0;
  std::vector<std::int32_t> head_;
  std::vector<std::int32_t> prev_;
};

}  // namespace

void appendVarNumber(std::uint32_t value, std::vector<std::uint8_t>* out) {
  std::uint32_t bytes = varNumberBytes(value);
  // Highest group first, with the top bit set on all but the last byte: 300 becomes 82 2C.
  for (std::uint32_t i = bytes; i-- > 1;) out->push_back(static_cast<std::uint8_t>(0x80 | ((value >> (7 * i)) & 0x7F)));
  out->push_back(static_cast<std::uint8_t>(value & 0x7F));
}

bool encodeBlock(std::uint32_t kind, const std::uint8_t* src, std::uint32_t n, std::vector<std::uint8_t>* out) {
  switch (kind) {
    case ga::kDecodeCopy: out->insert(out->end(), src, src + n); return true;
    case ga::kDecodeRunLength: encodeRunLength(src, n, out); return true;
    case ga::kDecodeVarDictionary:
      DictionaryEncoder({false, ga::kMaxVarNumber, ga::kMaxVarNumber}, src, n).encode(out);
      return true;
    case ga::kDecodeFixedDictionary: DictionaryEncoder({true, 0xFF, 0xFFFF}, src, n).encode(out); return true;
    default: return false;
  }
}

}  // namespace tools::archive
