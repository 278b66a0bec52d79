/*
 * Gives scripts logging, configuration lookup, scene loading and a volume test by turning their
 * values into engine calls. A missing configuration, loader set, matrix or volume gives null, nil
 * or false instead of a call through it. Raw data for a scene load goes through checkedSceneData
 * before the loader sees it. The configuration and the loader set are fetched anew at each call,
 * while findFile keeps one path buffer across calls.
 */
#include "bindings/engine/engine_functions.h"

#include <cstdio>

#include "app/game/gprj/config_params.h"
#include "bindings/gen/sbf2.h"
#include "bindings/scheme/scheme.h"
#include "core/log/log_sink.h"
#include "scene/loader_class.h"
#include "scene/sbf_loader_fast.h"
#include "game/vmrk/volume.h"
#include "math/r3d/matrix.h"
#include "script/lua/wrap/memory_blocks.h"
#include "script/lua/wrap/registration.h"

namespace bindings::engine {

namespace {

constexpr char kCrt[] = "crt";
constexpr char kDefaultLibrary[] = "lua";
constexpr std::uint32_t kFindNames = sbf2::LOADER_CLASS::kFindPrimary | sbf2::LOADER_CLASS::kFindFiles;

// The scripts' one result buffer of findFile.
char gFoundPath[gprj::CONFIG_PARAMS::kResultCapacity + 4];

}  // namespace

void createCrtTable(lua_State* L) {
  lua::wrap::beginGlobalModule(L);
  lua_pushlstring(L, kCrt, sizeof kCrt - 1);
  // Raw reads and writes keep any metamethods of the globals table out of this.
  lua_rawget(L, -2);
  bool present = lua_istable(L, -1);
  lua_pop(L, 1);
  if (!present) {
    lua_pushlstring(L, kCrt, sizeof kCrt - 1);
    // The second table becomes the metatable of the first and is popped by lua_setmetatable, which
    // leaves the key and the new table on top for the raw set.
    lua_newtable(L);
    lua_newtable(L);
    lua_setmetatable(L, -2);
    lua_rawset(L, -3);
  }
  lua_pop(L, 1);
}

void writeLog(std::int32_t level, const char* text) {
  vel::logSink(static_cast<std::uint32_t>(level), kDefaultLibrary, text ? text : "");
}

void writeFileLine(const char* source, std::int32_t line, std::int32_t level, const char* library, const char* text) {
  const char* channel = library && *library ? library : kDefaultLibrary;
  if (!text) text = "";
  auto at = static_cast<std::uint32_t>(level);
  // The text is an argument here, so a percent sign in it stays as it is; a.lua, 12 and x give
  // "a.lua:12: x".
  if (source && *source)
    vel::logSinkf(at, channel, "%s:%d: %s", source, static_cast<int>(line), text);
  else
    vel::logSink(at, channel, text);
}

const char* findFile(const char* folder, const char* file) {
  gprj::CONFIG_PARAMS* config = gprj::CONFIG_PARAMS::get();
  if (!config || !config->FindFile(gFoundPath, folder, file, nullptr, 0, false)) return nullptr;
  return gFoundPath;
}

SceneData checkedSceneData(void* data, std::int64_t size) {
  std::size_t room = 0;
  // With 100 bytes left in the block from data on, a size of 100 passes and 101 gives no data; a
  // negative size is refused before the cast.
  if (!data || size < 0 || !lua::wrap::findMemoryBlock(data, &room) || static_cast<std::uint64_t>(size) > room)
    return {nullptr, 0};
  return {data, static_cast<std::uint64_t>(size)};
}

std::uint8_t* fileEntry(const sbf2::SBF_LOADER_FAST* loader, std::uint8_t index) {
  sbf2::FileInfo info{};
  if (!loader->GetFileInfo(index, &info) || !info.name) return nullptr;
  return reinterpret_cast<std::uint8_t*>(const_cast<char*>(info.name));
}

int loadPrimarySbf(lua_State* L, sbf2::SBF_LOADER_FAST* self) {
  const char* file = scheme::toString(L, -3);
  SceneData data = checkedSceneData(lua_touserdata(L, -2), scheme::toInt64(L, -1));
  scheme::pushSigned(L, self->LoadPrimarySBF(file, data.data, data.size));
  return 1;
}

int findLoader(lua_State* L) {
  const char* name = scheme::toString(L, -2);
  auto index = scheme::toInteger<std::uint8_t>(L, -1);
  sbf2::LOADER_CLASS* loaders = sbf2::LOADER_CLASS::instance();
  // The index goes in by address and is pushed back afterwards; without a loader set the script
  // gets nil and its own index.
  sbf2::SBF_LOADER_FAST* found = loaders ? loaders->FindLoader(name, &index, kFindNames) : nullptr;
  gen::sbf2_SBF_LOADER_FAST::pushObject(L, found, lua::wrap::ObjectHandle::kProgram);
  scheme::pushUnsigned(L, index);
  return 2;
}

bool isOriginInVolume(const r3dMATR* matrix, const r3dBVOL* volume) {
  if (!matrix || !volume) return false;
  r3dV origin;
  r3dMatrixGetPosition(matrix, &origin);
  return vmrk::isPointInVolume(&origin, volume);
}

}  // namespace bindings::engine
