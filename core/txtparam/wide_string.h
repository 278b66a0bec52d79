#pragma once

#include <cstddef>

// Zero-terminated UTF-16 texts. Owned ones are arrays of the system default
// pool, from wideAllocate or wideDuplicate, given back with wideFree.
namespace txtparam {

std::size_t wideLength(const char16_t* text);
// Copies the characters and the terminator.
char16_t* wideCopy(char16_t* dst, const char16_t* src);
// Copies at most count - 1 characters and always terminates (count >= 1).
char16_t* wideCopyBounded(char16_t* dst, const char16_t* src, std::size_t count);
// A new owned copy; null for a null text or when memory runs out.
char16_t* wideDuplicate(const char16_t* text);
// Room for length characters and the terminator; null when memory runs out.
char16_t* wideAllocate(std::size_t length);
void wideFree(char16_t* text);

}  // namespace txtparam
