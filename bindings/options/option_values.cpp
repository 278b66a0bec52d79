/*
 * Reads option values for scripts and writes them back by name. Both string readers end in
 * pushText, which decides between text and nil. The writers share one sequence: look the name up,
 * add the option if it is missing, then write, so the write finds an option in place.
 */
#include "bindings/options/option_values.h"

#include <cstring>

#include "bindings/scheme/scheme.h"
#include "bindings/gen/vels_option.h"

namespace bindings::options {

namespace {

// A new text option holds at most this many characters.
constexpr std::uint16_t kNewTextLength = 256;

void pushText(lua_State* L, const velsOPTION* option) {
  if (!option || option->type != vels::kString || !option->value.p) {
    lua_pushnil(L);
    return;
  }
  // A text read back from the options file need not end inside its block.
  const char* text = static_cast<const char*>(option->value.p);
  lua_pushlstring(L, text, strnlen(text, option->length));
}

}  // namespace

std::uint32_t intValue(const velsOPTION* option) {
  // An option whose 32 bits are all set gives the same number as a missing one, so a caller cannot
  // tell the two apart by this value.
  return option ? static_cast<std::uint32_t>(option->value.i) : 4294967295u;
}

// A stored -1 looks the same as a missing option here too.
float floatValue(const velsOPTION* option) { return option ? option->value.f : -1.0f; }

int pushStringValue(lua_State* L) {
  pushText(L, gen::velsOPTION::toObject(L, -1, "vels.OptionHelper.getStringValue", true));
  return 1;
}

int pushOptionStringValue(lua_State* L) {
  pushText(L, vels::findOption(nullptr, scheme::toString(L, -1), false));
  return 1;
}

void writeString(const char* name, const char* text) {
  // The length applies just to an option added here; one that already exists is not added again
  // and keeps its own.
  if (!vels::findOption(nullptr, name, false)) vels::addStringOption(nullptr, name, kNewTextLength);
  vels::writeStringOption(nullptr, name, text);
}

void writeInt(const char* name, std::int32_t value) {
  if (!vels::findOption(nullptr, name, false)) vels::addIntOption(nullptr, name);
  vels::writeIntOption(nullptr, name, value);
}

void writeFloat(const char* name, float value) {
  if (!vels::findOption(nullptr, name, false)) vels::addFloatOption(nullptr, name);
  vels::writeFloatOption(nullptr, name, value);
}

}  // namespace bindings::options
