/*
 * Starts and stops the script system. The memory pool comes first and the main state is built
 * inside it, so shutdown runs the hooks, deletes the state and only then destroys the pool.
 */
#include "script/lua/system/script_system.h"

#include <algorithm>
#include <new>
#include <vector>

#include "platform/crash/exception_report.h"
#include "script/lua/system/lua_error_handler.h"
#include "script/lua/vm/buffer_allocator.h"
#include "script/lua/vm/call_stack.h"
#include "script/lua/vm/state.h"

namespace lua::system {

namespace {

vm::State* gMain = nullptr;
std::vector<void (*)()> gShutdownHooks;

std::size_t dumpForCrashReport(char* text, std::size_t capacity) { return vm::dumpCallStack(text, capacity, nullptr); }

}  // namespace

bool init(const char* root, std::size_t poolSize) {
  if (gMain || !vm::createBufferAllocator(poolSize)) return false;
  auto* state = new (std::nothrow) vm::State(root);
  // A state that was only partly built is deleted while the pool still exists, because closing it
  // frees blocks there.
  if (!state || !state->valid()) {
    delete state;
    vm::destroyBufferAllocator();
    return false;
  }
  gMain = state;
  state->setErrorHandler(&luaErrorHandler());
  sys::setScriptStackDumper(dumpForCrashReport);
  return true;
}

void shutdown() {
  // The list is swapped out first, so a hook that adds another does not change the vector being
  // walked; the new one waits for the next shutdown.
  std::vector<void (*)()> hooks;
  hooks.swap(gShutdownHooks);
  for (void (*hook)() : hooks) hook();
  // Unhooked before the state goes, so that a crash report does not walk a dying stack.
  sys::setScriptStackDumper(nullptr);
  if (gMain) {
    gMain->setErrorHandler(nullptr);
    delete gMain;
    gMain = nullptr;
  }
  vm::destroyBufferAllocator();
}

void addShutdownHook(void (*hook)()) {
  if (hook && std::find(gShutdownHooks.begin(), gShutdownHooks.end(), hook) == gShutdownHooks.end())
    gShutdownHooks.push_back(hook);
}

vm::State* mainState() { return gMain; }

}  // namespace lua::system
