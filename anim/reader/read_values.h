#pragma once

#include <cstdint>
#include <map>
#include <string>

// The values of network files, read in the C locale whatever the process's is.
namespace anim {

// The longest number at the start after blanks and a "+"; 0 without one.
float readFloat(const char* text);
std::int32_t readInt(const char* text);
std::uint32_t readUnsigned(const char* text);
// True for a first character of 1, t, T, y or Y.
bool readBool(const char* text);
// Words split at white space, each a key of flags; false for an unknown word or none.
bool readFlags(const char* text, const std::map<std::string, unsigned int>& flags, unsigned int& out);

}  // namespace anim
