#pragma once

#include <cstddef>

// Bounded conversions of zero-terminated texts between UTF-16 and UTF-8,
// strict: they stop at the first unpaired surrogate or malformed sequence.
namespace vel {

// The target is always terminated (capacity 0 writes nothing); true when the
// whole source with its terminator fitted.
bool convertUtf16ToUtf8(const char16_t* source, char* target, std::size_t capacity);
bool convertUtf8ToUtf16(const char* source, char16_t* target, std::size_t capacity);

}  // namespace vel
