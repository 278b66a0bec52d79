#pragma once

#include <cstdint>

#include <lua.hpp>

#include "math/r3d/records.h"

struct r3dBVOL;

namespace sbf2 {
class SBF_LOADER_FAST;
}

// What the engine bindings call beyond a plain expression: the log roads of
// the scripts, the configuration lookup, the scene-file entry points that
// take raw data or answer twice, and the marker test.
namespace bindings::engine {

// The rectangle record under a name the generated class of the same name does not hide.
using Rect = ::r3dRECT;

// Finds or creates the global table "crt" (with an empty metatable) and
// leaves the stack as it was.
void createCrtTable(lua_State* L);

// The text goes to the diagnostics sink at the level as data, never as a format.
void writeLog(std::int32_t level, const char* text);
// The same under the library's channel ("lua" without one), after
// "source:line: " when the source is known.
void writeFileLine(const char* source, std::int32_t line, std::int32_t level, const char* library, const char* text);

// The path of the file in the configuration's folder at level 0 in a
// program-wide buffer (overwritten by the next call), or null.
const char* findFile(const char* folder, const char* file);

// The data a script hands to a scene load: kept only when it lies in a
// registered memory block with at least size bytes from it on, else none and 0.
struct SceneData {
  void* data;
  std::uint64_t size;
};
SceneData checkedSceneData(void* data, std::int64_t size);
// What a script holds of a file of the loaded set: a stable pointer into the
// set's file table (its name), null past the end.
std::uint8_t* fileEntry(const sbf2::SBF_LOADER_FAST* loader, std::uint8_t index);
// LoadPrimarySBF(file, data, size) with the data checked.
int loadPrimarySbf(lua_State* L, sbf2::SBF_LOADER_FAST* self);
// FindLoader(name, index): the loader found (or nil) and the index byte.
int findLoader(lua_State* L);

// Whether the translation of the matrix lies in the volume; false for either missing.
bool isOriginInVolume(const r3dMATR* matrix, const r3dBVOL* volume);

}  // namespace bindings::engine
