#pragma once

#include <cstdint>

// The text form of a set-parameter-by-name value: "i!" and an integer (C
// prefixes for octal and hexadecimal), "f!" and a float, "2!" and two floats,
// "3!" and three, blank-separated. Numbers are read in the C locale. A text
// not of its form gives zeros; nothing past the text's end is read.
namespace paramtext {

struct Vector2 {
  float x, y;
};
struct Vector3 {
  float x, y, z;
};

std::int32_t readInt(const char* text);
float readFloat(const char* text);
Vector2 readVector2(const char* text);
Vector3* readVector3(const char* text, Vector3* vector);
Vector3& readVector3(const char* text, Vector3& vector);

}  // namespace paramtext
