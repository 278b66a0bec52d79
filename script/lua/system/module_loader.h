#pragma once

#include <cstdint>

#include "core/cstl/ref_object.h"
#include "core/vel/path.h"

struct lua_State;

namespace fs::async {
class Driver;
}
namespace lua::vm {
class State;
}

namespace lua::system {

class ScriptFile;

// Reads scripts from the file tree below the script root for Lua's require
// (the searcher "lua_module_fsAsyncLoader"), loadfile and dofile, and starts
// a level's script.
// With the debug redirect on (developer mode, "--luadebug=FOLDER" or
// "--tilde"), a file named like a script plus ".debug" names a path below
// FOLDER (the current folder by default), mounted as "/host_abs" while the
// loader lives, from which the script is read instead.
class ModuleLoader {
 public:
  static constexpr char kHostMount[] = "/host_abs";
  static constexpr char kLuaDebugArg[] = "--luadebug=";
  static constexpr char kTildeArg[] = "--tilde";
  static constexpr std::uint32_t kHostSlots = 4;

  ModuleLoader(vm::State* state, const char* root);
  ~ModuleLoader();
  ModuleLoader(const ModuleLoader&) = delete;
  ModuleLoader& operator=(const ModuleLoader&) = delete;

  // The file of the name below the root, through the redirect when it is on
  // and its target exists. False when neither is there or a name does not fit.
  bool findScript(const char* root, const char* name, ScriptFile* record) const;
  // Starts the script (a name with extension below the root) through the
  // Lua function "loadAndImport"; false when the file does not exist. With
  // ran given, it tells whether the script ran without an error.
  bool loadAndImport(const char* name, bool* ran = nullptr);

  vm::State* state() const { return state_; }
  bool debugRedirect() const { return redirect_; }
  const char* root() const { return root_; }
  bool rootFits() const { return rootFits_; }

 private:
  static int fsAsyncLoader(lua_State* L);
  static int registerSearcher(lua_State* L);
  bool findRedirected(const char* path, ScriptFile* record) const;
  void mountHostFolder();

  vm::State* state_;
  bool redirect_ = false;
  char root_[vel::path::kMaxPath] = {};
  bool rootFits_ = false;
  cstl::RefPtr<fs::async::Driver> host_;
};

// The loader of the main state, null when none exists.
ModuleLoader* moduleLoader();
// Made for the state when none exists; false when memory ran out.
bool createModuleLoader(vm::State* state, const char* root);
// Destroys the loader when it belongs to the state.
void destroyModuleLoader(vm::State* state);

}  // namespace lua::system
