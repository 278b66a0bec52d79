#pragma once

#include <cstddef>

namespace lua::vm {
class State;
}

// The script system: the script memory pool and the main state.
namespace lua::system {

// What the level loader starts the system with.
inline constexpr char kScriptRoot[] = "/scripts";
inline constexpr std::size_t kScriptPoolSize = 10 * 1024 * 1024;

// Creates the pool, then the main state over the root folder, with the
// error receiver that hands errors to the script function "logMessage", and
// hooks the script call stack into crash reports. False when the system is
// already running or the state cannot be built in the pool.
bool init(const char* root, std::size_t poolSize);
// Undoes init; does nothing when the system is not running.
void shutdown();
// Runs at the next shutdown while the main state still exists, in the order
// added; a hook added twice runs once.
void addShutdownHook(void (*hook)());

vm::State* mainState();

}  // namespace lua::system
