/*
 * Converts text between UTF-8, UTF-16 and UTF-32 in bounded buffers, strictly or leniently. Each
 * converter works on local copies of the caller's source and target positions and writes them back
 * on the way out, whatever the result. When the target is full or the source ends inside a
 * character, the source position stays at the start of that character, so the caller can supply
 * more room or more input and call again. The UTF-16 and UTF-8 readers share readUtf16 and
 * readUtf8, and the UTF-8 writers share utf8Length and encodeUtf8.
 */
#include "core/utf/utf.h"

namespace utf {

namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr char32_t kMaxBmp = 0xFFFF;
constexpr char32_t kMaxUtf16 = 0x10FFFF;
constexpr char32_t kHighFirst = 0xD800, kHighLast = 0xDBFF;
constexpr char32_t kLowFirst = 0xDC00, kLowLast = 0xDFFF;
constexpr int kHalfShift = 10;
constexpr char32_t kHalfBase = 0x10000, kHalfMask = 0x3FF;

// Continuation bytes after the first byte; 0xF8 to 0xFF start the old five-
// and six-byte forms, which are recognised only to be refused.
std::int32_t trailingBytes(std::uint8_t first) {
  // A stray continuation byte, 0x80 to 0xBF, also answers 0 here; isLegalUtf8 is what refuses it.
  if (first < 0xC0) return 0;
  if (first < 0xE0) return 1;
  if (first < 0xF0) return 2;
  if (first < 0xF8) return 3;
  if (first < 0xFC) return 4;
  return 5;
}

// What the length's lead and continuation marks add to the raw sum.
constexpr char32_t kOffsets[6] = {0x00000000u, 0x00003080u, 0x000E2080u, 0x03C82080u, 0xFA082080u, 0x82082080u};
// Indexed by the sequence's length in bytes, unlike kOffsets, which is indexed by the number of
// continuation bytes.
constexpr std::uint8_t kFirstByteMark[5] = {0x00, 0x00, 0xC0, 0xE0, 0xF0};

// Relies on the high and low ranges being adjacent.
bool isSurrogate(char32_t c) { return c >= kHighFirst && c <= kLowLast; }
bool isHigh(char32_t c) { return c >= kHighFirst && c <= kHighLast; }
bool isLow(char32_t c) { return c >= kLowFirst && c <= kLowLast; }

std::int32_t utf8Length(char32_t c) {
  // The limits follow from the payload bits: 7 in one byte, 11 in two, 16 in three. A surrogate
  // passed on in lenient mode takes three.
  if (c < 0x80) return 1;
  if (c < 0x800) return 2;
  if (c < 0x10000) return 3;
  return 4;
}

// Writes c (below 0x110000, or any value the caller lets through) as
// length bytes, last byte first.
void encodeUtf8(char32_t c, std::int32_t length, std::uint8_t* out) {
  // Each step stores the low six bits under the mark 10xxxxxx, and what remains goes into the
  // first byte. U+20AC in three bytes gives 0xAC, then 0x82, then 0x02 | 0xE0 = 0xE2.
  for (std::int32_t i = length - 1; i > 0; --i) {
    out[i] = static_cast<std::uint8_t>((c | 0x80) & 0xBF);
    c >>= 6;
  }
  out[0] = static_cast<std::uint8_t>(c | kFirstByteMark[length]);
}

char32_t decodeUtf8(const std::uint8_t* p, std::int32_t extra) {
  // Sums the bytes with their marks still in place and subtracts all the marks at once. For C3 A9:
  // 0xC3 << 6 is 0x30C0, plus 0xA9 is 0x3169, minus 0x3080 is U+00E9.
  char32_t c = 0;
  for (std::int32_t i = 0; i <= extra; ++i) {
    if (i) c <<= 6;
    c += p[i];
  }
  return c - kOffsets[extra];
}

// Reads one UTF-16 character; kSourceExhausted for a high surrogate at the
// end, kSourceIllegal for an unpaired one in strict mode. Lenient mode hands
// an unpaired surrogate on as it is.
Result readUtf16(const char16_t*& p, const char16_t* end, std::int32_t flags, char32_t& out) {
  // The position moves even when the read fails, so callers keep the old one and put it back.
  char32_t c = *p++;
  if (isHigh(c)) {
    if (p >= end) return kSourceExhausted;
    char32_t c2 = *p;
    if (isLow(c2)) {
      ++p;
      // Each half carries ten bits: D83D DE00 gives (0x3D << 10) + 0x200 + 0x10000 = U+1F600.
      out = ((c - kHighFirst) << kHalfShift) + (c2 - kLowFirst) + kHalfBase;
      return kConversionOk;
    }
    if (flags == kStrict) return kSourceIllegal;
  } else if (flags == kStrict && isLow(c)) {
    return kSourceIllegal;
  }
  out = c;
  return kConversionOk;
}

// Reads one legal UTF-8 sequence; the code point may still be out of range.
Result readUtf8(const std::uint8_t*& p, const std::uint8_t* end, char32_t& out, std::int32_t& extra) {
  extra = trailingBytes(*p);
  // The sequence needs extra + 1 bytes, so having just extra left is too few. This must come
  // before the legality check, which reads all of them. On failure p has not moved.
  if (extra >= end - p) return kSourceExhausted;
  if (!isLegalUtf8(p, extra + 1)) return kSourceIllegal;
  out = decodeUtf8(p, extra);
  p += extra + 1;
  return kConversionOk;
}

}  // namespace

bool isLegalUtf8(const std::uint8_t* source, std::int32_t length) {
  if (length < 1 || length > 4) return false;
  std::uint8_t first = source[0];
  // 0x80 to 0xBF cannot start a character, 0xC0 and 0xC1 could only start overlong forms, and a
  // first byte above 0xF4 would lie past U+10FFFF.
  if ((first >= 0x80 && first < 0xC2) || first > 0xF4) return false;
  if (length != trailingBytes(first) + 1) return false;
  for (std::int32_t i = 1; i < length; ++i)
    if (source[i] < 0x80 || source[i] > 0xBF) return false;
  // The second-byte limits below need a second byte to look at.
  if (length < 2) return true;
  std::uint8_t second = source[1];
  // Some first bytes narrow the range of the second: after 0xE0 and 0xF0 a lower one would be an
  // overlong form, after 0xED a higher one would encode a surrogate, and after 0xF4 a higher one
  // would exceed U+10FFFF.
  switch (first) {
    case 0xE0: return second >= 0xA0;
    case 0xED: return second <= 0x9F;
    case 0xF0: return second >= 0x90;
    case 0xF4: return second <= 0x8F;
    default: return true;
  }
}

bool isLegalUtf8Sequence(const std::uint8_t* source, const std::uint8_t* sourceEnd) {
  // Reads the first byte before any bounds check, so the range must not be empty.
  std::int32_t length = trailingBytes(*source) + 1;
  if (length > sourceEnd - source) return false;
  return isLegalUtf8(source, length);
}

Result utf32ToUtf16(const char32_t** sourceStart, const char32_t* sourceEnd, char16_t** targetStart,
                    char16_t* targetEnd, std::int32_t flags) {
  Result result = kConversionOk;
  const char32_t* p = *sourceStart;
  char16_t* t = *targetStart;
  while (p < sourceEnd) {
    if (t >= targetEnd) {
      result = kTargetExhausted;
      break;
    }
    char32_t c = *p++;
    if (c <= kMaxBmp) {
      if (isSurrogate(c)) {
        if (flags == kStrict) {
          // Steps back so that the caller finds the refused character at the source position.
          --p;
          result = kSourceIllegal;
          break;
        }
        c = kReplacement;
      }
      *t++ = static_cast<char16_t>(c);
    } else if (c > kMaxUtf16) {
      if (flags == kStrict) {
        result = kSourceIllegal;
      } else {
        *t++ = static_cast<char16_t>(kReplacement);
      }
    } else {
      // Both halves are written or neither, so the target never ends in half a pair.
      if (t + 1 >= targetEnd) {
        --p;
        result = kTargetExhausted;
        break;
      }
      // Leaves 20 bits to split in two: U+1F600 becomes 0xF600, whose upper ten bits 0x3D give
      // D83D and lower ten 0x200 give DE00.
      c -= kHalfBase;
      *t++ = static_cast<char16_t>((c >> kHalfShift) + kHighFirst);
      *t++ = static_cast<char16_t>((c & kHalfMask) + kLowFirst);
    }
  }
  *sourceStart = p;
  *targetStart = t;
  return result;
}

Result utf16ToUtf32(const char16_t** sourceStart, const char16_t* sourceEnd, char32_t** targetStart,
                    char32_t* targetEnd, std::int32_t flags) {
  Result result = kConversionOk;
  const char16_t* p = *sourceStart;
  char32_t* t = *targetStart;
  while (p < sourceEnd) {
    const char16_t* at = p;
    char32_t c = 0;
    result = readUtf16(p, sourceEnd, flags, c);
    // Room is checked only after the read, so a bad or cut-off character is reported even when the
    // target is full.
    if (result == kConversionOk && t >= targetEnd) result = kTargetExhausted;
    if (result != kConversionOk) {
      p = at;
      break;
    }
    *t++ = c;
  }
  *sourceStart = p;
  *targetStart = t;
  return result;
}

Result utf16ToUtf8(const char16_t** sourceStart, const char16_t* sourceEnd, std::uint8_t** targetStart,
                   std::uint8_t* targetEnd, std::int32_t flags) {
  Result result = kConversionOk;
  const char16_t* p = *sourceStart;
  std::uint8_t* t = *targetStart;
  while (p < sourceEnd) {
    const char16_t* at = p;
    char32_t c = 0;
    result = readUtf16(p, sourceEnd, flags, c);
    // After a failed read c is still 0; the length then goes unused.
    std::int32_t length = utf8Length(c);
    // The whole sequence must fit, as encodeUtf8 does no bounds check and writes its last byte
    // first.
    if (result == kConversionOk && length > targetEnd - t) result = kTargetExhausted;
    if (result != kConversionOk) {
      p = at;
      break;
    }
    encodeUtf8(c, length, t);
    t += length;
  }
  *sourceStart = p;
  *targetStart = t;
  return result;
}

Result utf8ToUtf16(const std::uint8_t** sourceStart, const std::uint8_t* sourceEnd, char16_t** targetStart,
                   char16_t* targetEnd, std::int32_t flags) {
  Result result = kConversionOk;
  const std::uint8_t* p = *sourceStart;
  char16_t* t = *targetStart;
  while (p < sourceEnd) {
    // Runs of ASCII, the bulk of most texts, skip the sequence checks.
    while (p < sourceEnd && t < targetEnd && *p < 0x80) *t++ = *p++;
    // Otherwise the run stopped at a non-ASCII byte or at a full target; in the second case the
    // code below reads one more character and reports kTargetExhausted.
    if (p >= sourceEnd) break;
    const std::uint8_t* at = p;
    char32_t c = 0;
    std::int32_t extra = 0;
    result = readUtf8(p, sourceEnd, c, extra);
    // Needs no step back, because readUtf8 moves p only on success.
    if (result != kConversionOk) break;
    if (t >= targetEnd) {
      p = at;
      result = kTargetExhausted;
      break;
    }
    if (c <= kMaxBmp) {
      if (isSurrogate(c)) {
        if (flags == kStrict) {
          p = at;
          result = kSourceIllegal;
          break;
        }
        c = kReplacement;
      }
      *t++ = static_cast<char16_t>(c);
    } else if (c > kMaxUtf16) {
      if (flags == kStrict) {
        p = at;
        result = kSourceIllegal;
        break;
      }
      *t++ = static_cast<char16_t>(kReplacement);
    } else {
      // The earlier check promised one free unit; a pair needs two.
      if (t + 1 >= targetEnd) {
        p = at;
        result = kTargetExhausted;
        break;
      }
      c -= kHalfBase;
      *t++ = static_cast<char16_t>((c >> kHalfShift) + kHighFirst);
      *t++ = static_cast<char16_t>((c & kHalfMask) + kLowFirst);
    }
  }
  *sourceStart = p;
  *targetStart = t;
  return result;
}

Result utf32ToUtf8(const char32_t** sourceStart, const char32_t* sourceEnd, std::uint8_t** targetStart,
                   std::uint8_t* targetEnd, std::int32_t flags) {
  Result result = kConversionOk;
  const char32_t* p = *sourceStart;
  std::uint8_t* t = *targetStart;
  while (p < sourceEnd) {
    char32_t c = *p;
    // Lenient mode lets a surrogate through, and it is encoded as three bytes instead of being
    // replaced.
    if (flags == kStrict && isSurrogate(c)) {
      result = kSourceIllegal;
      break;
    }
    bool outOfRange = c > kMaxUtf16;
    // Replaced before the length is taken, so the room check is for the three bytes of U+FFFD.
    if (outOfRange) c = kReplacement;
    std::int32_t length = utf8Length(c);
    if (length > targetEnd - t) {
      result = kTargetExhausted;
      break;
    }
    // Set only once the replacement is sure to fit. The conversion goes on in both modes, and the
    // status remains unless a later stop overwrites it.
    if (outOfRange) result = kSourceIllegal;
    ++p;
    encodeUtf8(c, length, t);
    t += length;
  }
  *sourceStart = p;
  *targetStart = t;
  return result;
}

Result utf8ToUtf32(const std::uint8_t** sourceStart, const std::uint8_t* sourceEnd, char32_t** targetStart,
                   char32_t* targetEnd, std::int32_t flags) {
  Result result = kConversionOk;
  const std::uint8_t* p = *sourceStart;
  char32_t* t = *targetStart;
  while (p < sourceEnd) {
    const std::uint8_t* at = p;
    char32_t c = 0;
    std::int32_t extra = 0;
    Result read = readUtf8(p, sourceEnd, c, extra);
    if (read != kConversionOk) {
      result = read;
      break;
    }
    // The character has been read already, so p returns to its first byte for the next call.
    if (t >= targetEnd) {
      p = at;
      result = kTargetExhausted;
      break;
    }
    if (c > kMaxUtf16) {
      c = kReplacement;
      result = kSourceIllegal;
    } else if (isSurrogate(c)) {
      if (flags == kStrict) {
        p = at;
        result = kSourceIllegal;
        break;
      }
      c = kReplacement;
    }
    *t++ = c;
  }
  *sourceStart = p;
  *targetStart = t;
  return result;
}

}  // namespace utf
