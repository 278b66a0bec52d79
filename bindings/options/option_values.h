#pragma once

#include <cstdint>

#include <lua.hpp>

#include "app/vels/options.h"

// What vels.OptionHelper and vels.ConfigHelper read and write, in the default
// option group.
namespace bindings::options {

// The script classes of the two helpers have no objects.
struct OptionHelper {};
struct ConfigHelper {};

// The option's 32 bits as unsigned, 4294967295 without an option.
std::uint32_t intValue(const velsOPTION* option);
// The option's float, -1 without an option.
float floatValue(const velsOPTION* option);

// The text of the option at the top: nil without one and for an option
// that holds no text (its value is then no pointer to read through).
int pushStringValue(lua_State* L);
// The same for the option named by the text at the top.
int pushOptionStringValue(lua_State* L);

// A missing option is created with the written type first; an existing one
// of another type is left to the registry, which refuses the write.
void writeString(const char* name, const char* text);
void writeInt(const char* name, std::int32_t value);
void writeFloat(const char* name, float value);

}  // namespace bindings::options
