/*
 * Finds script files below a root folder, compiles them and offers them to Lua through a module
 * searcher and its own "loadfile" and "dofile". The Lua functions reach the loader through gLoader
 * and compile by way of compileModule(), while C++ callers use loadAndImport(); both roads look
 * files up with findScript(). When redirection is on, findScript() first tries a ".debug" file
 * beside the script, whose first line names a replacement in a mounted host folder.
 */
#include "script/lua/system/module_loader.h"

#include <cstring>
#include <new>

#include <lua.hpp>

#include "app/gprj/config_flags.h"
#include "core/log/log_level.h"
#include "core/cstl/strings.h"
#include "core/sys/format.h"
#include "core/vel/process_arguments.h"
#include "fs/async/driver_host_path.h"
#include "fs/async/mount_table.h"
#include "script/lua/system/log_output.h"
#include "script/lua/system/script_file.h"
#include "script/lua/vm/closed_libraries.h"
#include "script/lua/vm/state.h"

namespace lua::system {

namespace {

constexpr std::size_t kNameCapacity = vel::path::kMaxPath;
constexpr char kLuaExtension[] = ".lua";
constexpr char kDebugExtension[] = ".debug";

// The Lua functions carry no pointer of their own and read this at each call; while it is null
// they find no script.
ModuleLoader* gLoader = nullptr;

// With kChunk the compiled function is on top of the stack, with kParseFail the error message is,
// and with kMissing nothing was pushed.
enum class Lookup { kChunk, kMissing, kParseFail };

// The argument that turns the redirect on and names its folder: "" for the
// current folder, null when there is none.
const char* redirectFolder() {
  const char* folder = nullptr;
  for (std::uint32_t i = 1; i < vel::getArgCount(); ++i) {
    const char* arg = vel::getArg(i);
    if (!arg) continue;
    // This argument decides at once, while kTildeArg only sets a result that a later kLuaDebugArg
    // can replace. The returned folder points into the argument itself.
    if (cstl::compareStrings(ModuleLoader::kLuaDebugArg, arg) == 0) return arg + std::strlen(ModuleLoader::kLuaDebugArg);
    if (cstl::compareStrings(ModuleLoader::kTildeArg, arg) == 0) folder = "";
  }
  return folder;
}

// Compares whole path steps: "a/../b" is caught, while "a..b" and "..." are not.
bool hasParentStep(const char* path) {
  for (const char* p = path; *p;) {
    while (vel::path::isSeparator(*p)) ++p;
    const char* end = p;
    while (*end && !vel::path::isSeparator(*end)) ++end;
    if (end - p == 2 && p[0] == '.' && p[1] == '.') return true;
    p = end;
  }
  return false;
}

// The record lives only in this frame: what follows may raise Lua errors.
Lookup compileModule(lua_State* L, const ModuleLoader* loader, const char* file) {
  ScriptFile record;
  if (!loader || !loader->findScript(loader->root(), file, &record)) return Lookup::kMissing;
  if (vm::loadText(L, record.data(), record.size(), record.chunkName()) != 0) return Lookup::kParseFail;
  return Lookup::kChunk;
}

// A root that did not fit its buffer is cut short and could name another folder, so such a loader
// is treated as absent.
const ModuleLoader* usableLoader() { return gLoader && gLoader->rootFits() ? gLoader : nullptr; }

// loadfile (name): the script of that name below the root, as text; nil and
// the reason otherwise. There is no standard input to read.
int loadScriptFile(lua_State* L) {
  const char* name = luaL_checkstring(L, 1);
  // A Lua string may contain NUL bytes, and C calls would see only the part before the first;
  // comparing the two lengths refuses such names.
  if (std::strlen(name) != lua_objlen(L, 1) || hasParentStep(name)) {
    lua_pushnil(L);
    lua_pushfstring(L, "cannot open %s: scripts load from below the script root only", name);
    return 2;
  }
  Lookup found = compileModule(L, usableLoader(), name);
  if (found == Lookup::kChunk) return 1;
  // A parse failure has already left its message on the stack, so lua_insert moves nil beneath it;
  // both failures then return nil and a reason.
  lua_pushnil(L);
  if (found == Lookup::kMissing)
    lua_pushfstring(L, "cannot open %s: no such script below the script root", name);
  else
    lua_insert(L, -2);
  return 2;
}

// dofile (name): runs what loadfile gives, raising its reason.
int doScriptFile(lua_State* L) {
  luaL_checkstring(L, 1);
  lua_settop(L, 1);
  // Two results mean failure, and the reason is on top, where lua_error takes it from.
  if (loadScriptFile(L) == 2) return lua_error(L);
  lua_call(L, 0, LUA_MULTRET);
  // The name still occupies slot 1, so everything above it was returned by the script.
  return lua_gettop(L) - 1;
}

}  // namespace

ModuleLoader::ModuleLoader(vm::State* state, const char* root) : state_(state) {
  rootFits_ = sys::formatString(root_, sizeof root_, "%s", root ? root : "") >= 0;
  const char* folder = redirectFolder();
  // An empty folder text is still a non-null pointer, so it turns redirection on as well.
  redirect_ = gprj::developerMode() || folder;
  if (redirect_) mountHostFolder();
  // Registration can raise, for example when memory runs out; the protected call turns that into a
  // log line instead of a jump out of the constructor.
  if (lua_cpcall(state_->luaState(), registerSearcher, nullptr) != 0) {
    writeLog(vel::MSG_ERROR, lua_tostring(state_->luaState(), -1));
    lua_pop(state_->luaState(), 1);
  }
}

ModuleLoader::~ModuleLoader() {
  fs::async::MountTable* table = fs::async::MountTable::get();
  // host_ is set only after a successful mount, so a mount this loader did not make is left in
  // place.
  if (host_ && table) table->unmount(kHostMount);
}

void ModuleLoader::mountHostFolder() {
  fs::async::MountTable* table = fs::async::MountTable::get();
  if (!table) return;
  // In developer mode there may be no folder argument; the current folder is mounted then.
  const char* folder = redirectFolder();
  auto driver = fs::async::win32::createWin32PathDriver(kHostSlots, folder ? folder : "", false);
  if (driver && table->mount(driver, kHostMount)) host_ = driver;
}

// Replaces the standard "loadfile" and "dofile", so that scripts calling them get files from below
// the script root.
int ModuleLoader::registerSearcher(lua_State* L) {
  lua_pushliteral(L, "lua_module_fsAsyncLoader");
  lua_pushcfunction(L, fsAsyncLoader);
  lua_rawset(L, LUA_GLOBALSINDEX);
  lua_pushcfunction(L, loadScriptFile);
  lua_setglobal(L, "loadfile");
  lua_pushcfunction(L, doScriptFile);
  lua_setglobal(L, "dofile");
  return 0;
}

// For "scripts/a.lua" this reads "scripts/a.lua.debug" and loads the host file named there. Each
// failure returns false, on which findScript() goes on to the ordinary script.
bool ModuleLoader::findRedirected(const char* path, ScriptFile* record) const {
  char debugPath[vel::path::kMaxPath];
  if (sys::formatString(debugPath, sizeof debugPath, "%s%s", path, kDebugExtension) < 0) return false;
  ScriptFile redirect;
  if (!redirect.load(debugPath, debugPath)) return false;
  // The host path is the text up to its first line end, which must come
  // within the buffer (or the file end): a cut path would name another file.
  char text[vel::path::kMaxPath];
  std::size_t n = 0;
  const char* data = redirect.data();
  while (n < redirect.size() && data[n] != '\r' && data[n] != '\n' && data[n] != '\0') {
    // The last element is kept for the terminator, so a path that would fill the buffer is
    // refused.
    if (n + 1 == sizeof text) return false;
    text[n] = data[n];
    ++n;
  }
  text[n] = '\0';
  // A file that is empty or starts with a line end names no replacement.
  if (n == 0) return false;
  if (hasParentStep(text)) {
    writeLog(vel::MSG_WARNING, "script redirect refused: its path climbs out of the host folder");
    return false;
  }
  char hostPath[vel::path::kMaxPath];
  // The leading "@" tells Lua that the chunk name is a file name, so error messages show the host
  // path without the mount name.
  char chunkName[vel::path::kMaxPath];
  if (sys::formatString(hostPath, sizeof hostPath, "%s/%s", kHostMount, text) < 0 ||
      sys::formatString(chunkName, sizeof chunkName, "@%s", text) < 0)
    return false;
  return record->load(hostPath, chunkName);
}

bool ModuleLoader::findScript(const char* root, const char* name, ScriptFile* record) const {
  char path[vel::path::kMaxPath];
  char chunkName[vel::path::kMaxPath];
  // Root "scripts" and name "ui/menu.lua" give the path "scripts/ui/menu.lua" and the chunk name
  // "@scripts/ui/menu.lua". A path too long for its buffer counts as not found.
  if (sys::formatString(path, sizeof path, "%s/%s", root, name) < 0 ||
      sys::formatString(chunkName, sizeof chunkName, "@%s", path) < 0)
    return false;
  if (redirect_ && findRedirected(path, record)) return true;
  return record->load(path, chunkName);
}

// Answers the way Lua's require expects of a searcher: one value, either the compiled chunk or a
// text saying why there is none.
int ModuleLoader::fsAsyncLoader(lua_State* L) {
  std::size_t length = 0;
  const char* name = luaL_checklstring(L, 1, &length);
  const ModuleLoader* loader = usableLoader();
  char file[kNameCapacity];
  Lookup found = Lookup::kMissing;
  // sizeof kLuaExtension counts the NUL: "ui.menu" has 7 characters and needs 7 + 5 = 12 bytes for
  // "ui/menu.lua".
  if (std::strlen(name) == length && length + sizeof kLuaExtension <= sizeof file) {
    // Since every dot becomes a separator, a module name cannot produce a ".." step.
    for (std::size_t i = 0; i < length; ++i) file[i] = name[i] == '.' ? '/' : name[i];
    std::memcpy(file + length, kLuaExtension, sizeof kLuaExtension);
    found = compileModule(L, loader, file);
  }
  if (found == Lookup::kMissing) {
    lua_pushfstring(L, "\n\tlua_module_fsAsyncLoader: failed to find module: %s", name);
  } else if (found == Lookup::kParseFail) {
    // The new text holds a copy of the parser's message, so the old one beneath it can be removed
    // to leave a single result.
    lua_pushfstring(L, "\n\tlua_module_fsAsyncLoader: parse fail: %s", lua_tostring(L, -1));
    lua_remove(L, -2);
  }
  return 1;
}

// The return value tells whether the script was found and its import attempted; *ran tells whether
// that call succeeded.
bool ModuleLoader::loadAndImport(const char* name, bool* ran) {
  if (ran) *ran = false;
  char module[kNameCapacity];
  if (!rootFits_ || sys::formatString(module, sizeof module, "%s", name) < 0) return false;
  {
    // This load only proves that the file exists; the block ends the record's life before the
    // script function runs.
    ScriptFile record;
    if (!findScript(root_, module, &record)) return false;
  }
  vel::path::changeExtension(module, nullptr);
  state_->getGlobal("loadAndImport");
  state_->pushString(module);
  bool succeeded = state_->pcall(state_->luaState(), 1, 0);
  if (ran) *ran = succeeded;
  return true;
}

ModuleLoader* moduleLoader() { return gLoader; }

// When a loader already exists it is kept, the arguments are ignored and the answer is true; false
// means that memory ran out.
bool createModuleLoader(vm::State* state, const char* root) {
  if (!gLoader) gLoader = new (std::nothrow) ModuleLoader(state, root);
  return gLoader != nullptr;
}

void destroyModuleLoader(vm::State* state) {
  // Only the state the loader was made for can destroy it; a call with another state does nothing.
  if (!gLoader || gLoader->state() != state) return;
  delete gLoader;
  gLoader = nullptr;
}

}  // namespace lua::system
