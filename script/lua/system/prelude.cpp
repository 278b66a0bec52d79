/*
 * Loads the prelude's texts into a state one after another. Each is read into a ScriptFile,
 * compiled by the state and run in a protected call, and a failure at one step ends that text
 * alone.
 */
#include "script/lua/system/prelude.h"

#include "core/log/log_level.h"
#include "core/sys/format.h"
#include "core/vel/path.h"
#include "script/lua/system/log_output.h"
#include "script/lua/system/script_file.h"
#include "script/lua/vm/state.h"

namespace lua::system {

namespace {

// Room for a path of full length plus the words around it.
constexpr std::size_t kMessageCapacity = 2 * vel::path::kMaxPath;

void runText(vm::State* state, const char* root, const char* name) {
  char path[vel::path::kMaxPath];
  char chunkName[vel::path::kMaxPath];
  char message[kMessageCapacity];
  // The "@" tells Lua that the chunk name is a file name: "class" below "/scripts" runs as
  // "@/scripts/prelude/class.lua".
  if (sys::formatString(path, sizeof path, "%s/%s/%s.lua", root, kPreludeFolder, name) < 0 ||
      sys::formatString(chunkName, sizeof chunkName, "@%s", path) < 0) {
    sys::formatString(message, sizeof message, "prelude text %s: the script root is too long", name);
    state->reportError(message);
    return;
  }
  ScriptFile text;
  if (!text.load(path, chunkName)) {
    sys::formatString(message, sizeof message, "prelude text %s not found", path);
    state->reportError(message);
    return;
  }
  // loadBuffer reports its own failure and leaves the compiled chunk on the stack for pcall to
  // consume.
  if (state->loadBuffer(text.data(), text.size(), text.chunkName())) state->pcall(state->luaState(), 0, 0);
}

}  // namespace

void runPrelude(vm::State* state, const char* root) {
  for (const char* name : kPreludeTexts) runText(state, root, name);
}

}  // namespace lua::system
