#pragma once

#include <cstddef>

namespace cstl {

// Whole-string byte comparison: 0 equal, -1 when a sorts first, 1 otherwise.
int strCompare(const char* a, const char* b);
// Prefix test: 0 when a begins b (an empty a included), else as strCompare.
int compareStrings(const char* a, const char* b);
// Folds only 'A'..'Z'; the difference of the folded characters where they differ.
int compareNoCase(const char* a, const char* b);
int compareNoCaseN(const char* a, const char* b, std::size_t n);

char* copyString(char* dst, const char* src);
// Copies at most size - 1 characters and always terminates (size >= 1).
char* copyStringBounded(char* dst, const char* src, std::size_t size);

inline char foldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }

}  // namespace cstl
