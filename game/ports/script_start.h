#pragma once

namespace lua::vm {
class State;
}

namespace game::ports {

// The script bindings' start of a fresh script state: the hook between the
// start and the registration, then every binding with the scripts' start
// functions. The bindings, built above the game world, install it.
class ScriptStart {
 public:
  virtual void shutdownScripts() = 0;
  virtual void initScripts(lua::vm::State* state) = 0;

 protected:
  ~ScriptStart() = default;
};

void installScriptStart(ScriptStart* start);
ScriptStart* scriptStart();

}  // namespace game::ports
