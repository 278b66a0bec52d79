#pragma once

#include <cstdint>

struct lua_State;

namespace lua::vm {
class State;
}

namespace remop {
struct PendingCall;
}

// Script jobs: coroutines that wait for remote answers without blocking a
// frame. The scheduler resumes a job's coroutine once what it waits for is
// final; a coroutine passes through one job at its start and one for every
// remote call it makes. Main thread only.
namespace remop::lua {

// Pushes the results of a successful wait onto the thread and frees the
// call; returns how many it pushed.
using CompleteFunction = int (*)(lua_State* thread, PendingCall* wait);

// What a resumed coroutine is given back for its wait.
inline constexpr std::uint8_t kNilAndResults = 0;  // nil, results; or (0 | 1), nil
inline constexpr std::uint8_t kResultsOnly = 1;    // results; or nil

// The job of the calling coroutine, waiting for `wait` (made by a stub with
// a SessionReplyReader); the coroutine yields next.
void addWaitingJob(lua_State* thread, PendingCall* wait, CompleteFunction complete, std::uint8_t resultsOnly);
// For calls without results: frees the wait, pushes nothing.
int completeVoid(lua_State* thread, PendingCall* wait);
// Releases the call's reply reader and returns the record to its session's pool.
void freeScriptPendingCall(PendingCall* call);

// One pass: the connection notifications first, then every job in order,
// those added during the pass included. Never waits.
void runJobs();
std::int32_t jobCount();

namespace detail {

// The module's state, where the finalizers live; set by the registration.
void setJobsState(::lua::vm::State* state, int finalizersRef);
// A job ready to start for the coroutine, holding the reference to it.
bool appendStartJob(lua_State* thread, int threadRef);
// Marks the first job of the coroutine cancelled; false when none runs it.
bool cancelJobOf(lua_State* thread);
// Frees every job without finalizers.
void freeAllJobs();

}  // namespace detail

}  // namespace remop::lua
