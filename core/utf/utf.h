#pragma once

#include <cstdint>

// Conversions between UTF-8, UTF-16 and UTF-32. Every routine advances the
// source and target pointers past what it converted and stops at whichever
// end comes first; what it could not convert is left unconsumed.
namespace utf {

enum Result : std::int32_t {
  kConversionOk = 0,
  kSourceExhausted = 1,  // the source ends inside a sequence
  kTargetExhausted = 2,  // the next character does not fit
  kSourceIllegal = 3
};

enum Flags : std::int32_t { kStrict = 0, kLenient = 1 };

Result utf32ToUtf16(const char32_t** sourceStart, const char32_t* sourceEnd, char16_t** targetStart,
                    char16_t* targetEnd, std::int32_t flags);
Result utf16ToUtf32(const char16_t** sourceStart, const char16_t* sourceEnd, char32_t** targetStart,
                    char32_t* targetEnd, std::int32_t flags);
Result utf16ToUtf8(const char16_t** sourceStart, const char16_t* sourceEnd, std::uint8_t** targetStart,
                   std::uint8_t* targetEnd, std::int32_t flags);
Result utf8ToUtf16(const std::uint8_t** sourceStart, const std::uint8_t* sourceEnd, char16_t** targetStart,
                   char16_t* targetEnd, std::int32_t flags);
Result utf32ToUtf8(const char32_t** sourceStart, const char32_t* sourceEnd, std::uint8_t** targetStart,
                   std::uint8_t* targetEnd, std::int32_t flags);
Result utf8ToUtf32(const std::uint8_t** sourceStart, const std::uint8_t* sourceEnd, char32_t** targetStart,
                   char32_t* targetEnd, std::int32_t flags);

// One sequence of the given length (1 to 4; 5 and 6 are never legal).
bool isLegalUtf8(const std::uint8_t* source, std::int32_t length);
// The sequence starting at source, as long as its first byte says; false
// when it runs past sourceEnd.
bool isLegalUtf8Sequence(const std::uint8_t* source, const std::uint8_t* sourceEnd);

}  // namespace utf
