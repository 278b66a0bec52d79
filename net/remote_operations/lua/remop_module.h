#pragma once

#include <cstdint>

struct lua_State;

namespace lua::vm {
class State;
}

namespace lua::wrap {
struct ObjectHandle;
}

namespace remop {
class InterfaceBase;
}

// The script module "remop": enqueueJob, cancelJob, getStandardClientEndPoint,
// the class remop.ClientEndPoint, remop.jobFinalizers and, through the
// connection helper, the connection functions and remop.handler.
namespace remop::lua {

// Registers the module in the state (once; the helper made when missing) and
// shuts it down with the script system. An existing remop.ClientEndPoint
// class, the bindings' own, is the one that gains the methods. False when the
// helper cannot be made.
bool registerModule(::lua::vm::State* state);
// Frees every job (finalizers not called), releases the module's references
// and destroys the helper.
void shutdown();
bool isRegistered();

// The registry reference of the remop.ClientEndPoint class, -2 without the module.
int endPointClassRef();

// The value on top of the stack (left there) becomes the stub class of the slot.
void setScriptClass(lua_State* L, std::int32_t slot);
// The slot's stub class becomes the metatable of the value on top of the stack.
void applyScriptClass(lua_State* L, std::int32_t slot);

// A stub's box holds one word from the script pool with a counted reference
// to the stub; its script class lets it go with releaseStubHolder.
InterfaceBase* stubOf(const ::lua::wrap::ObjectHandle* box);
void releaseStubHolder(::lua::wrap::ObjectHandle* box);

}  // namespace remop::lua
