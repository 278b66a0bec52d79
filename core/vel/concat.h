#pragma once

#include <cstddef>

// Bounded joining of message texts: a text that does not fit whole in what is
// left is skipped, not cut, and the next one is tried. Always terminated.
namespace vel {

char* concatStrings(char* buffer, std::size_t capacity, const char* t1, const char* t2 = nullptr,
                    const char* t3 = nullptr, const char* t4 = nullptr, const char* t5 = nullptr,
                    const char* t6 = nullptr, const char* t7 = nullptr);
char* concatStrings(char* buffer, std::size_t capacity, const char* t1, int i1, const char* t2, const char* t3);
char* concatStrings(char* buffer, std::size_t capacity, const char* t1, int i1, const char* t2, int i2,
                    const char* t3);
char* concatStrings(char* buffer, std::size_t capacity, const char* t1, float f1, const char* t2, const char* t3);
char* concatStrings(char* buffer, std::size_t capacity, const char* t1, float f1, const char* t2, float f2,
                    const char* t3);
char* concatStrings(char* buffer, std::size_t capacity, const char* t1, int i1, const char* t2, int i2,
                    const char* t3, int i3, const char* t4);
char* concatStrings(char* buffer, std::size_t capacity, const char* t1, int i1, const char* t2, float f1,
                    const char* t3, const char* t4);

}  // namespace vel
