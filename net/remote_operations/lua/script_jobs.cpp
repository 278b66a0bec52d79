/*
 * Runs coroutines as a list of one-shot jobs. A pass of runJobs starts or resumes a job's
 * coroutine once, reports its end to the finalizer if there is one, and removes the job. A
 * coroutine that makes a remote call goes on through a new job, appended by addWaitingJob before
 * it yields. Each job holds its own registry reference to its coroutine. setJobsState has to come
 * first, since without a state no finalizer is called and no reference released.
 */
#include "net/remote_operations/lua/script_jobs.h"

#include <lua.hpp>

#include <new>

#include "core/mem/allocation.h"
#include "net/remote_operations/lua/conx_helper.h"
#include "net/remote_operations/pending_call.h"
#include "net/remote_operations/session_reply_reader.h"
#include "script/lua/vm/buffer_allocator.h"
#include "script/lua/vm/state.h"

namespace remop::lua {

namespace {

// Before its turn, a null wait means the coroutine has yet to start; a null thread means the job
// was cancelled and stays listed until it can be ended.
struct Job {
  Job* next = nullptr;
  Job* prev = nullptr;
  // Null once cancelled.
  lua_State* thread = nullptr;
  PendingCall* wait = nullptr;
  CompleteFunction complete = nullptr;
  std::uint8_t resultsOnly = kNilAndResults;
  int threadRef = LUA_NOREF;
};

struct JobList {
  Job* first = nullptr;
  Job* last = nullptr;
  std::int32_t count = 0;
};

JobList gJobs;
::lua::vm::State* gState = nullptr;
int gFinalizersRef = ::lua::vm::Ref::kNone;
bool gRunning = false;

bool append(lua_State* thread, PendingCall* wait, CompleteFunction complete, std::uint8_t resultsOnly,
            int threadRef) {
  ::lua::vm::BufferAllocator* allocator = ::lua::vm::getAllocator();
  void* room = allocator ? mem::allocate(sizeof(Job), MEM_NEW_IN(allocator->pool()), alignof(Job)) : nullptr;
  if (!room) return false;
  Job* job = new (room) Job{nullptr, gJobs.last, thread, wait, complete, resultsOnly, threadRef};
  (gJobs.last ? gJobs.last->next : gJobs.first) = job;
  gJobs.last = job;
  ++gJobs.count;
  return true;
}

void unlink(Job* job) {
  (job->prev ? job->prev->next : gJobs.first) = job->next;
  (job->next ? job->next->prev : gJobs.last) = job->prev;
  --gJobs.count;
  mem::deleteFromPool(job, ::lua::vm::getAllocator()->pool(), MEM_CALLER_ADDRESS());
}

void releaseThreadRef(Job* job) {
  if (gState && job->threadRef != LUA_NOREF) luaL_unref(gState->luaState(), LUA_REGISTRYINDEX, job->threadRef);
  job->threadRef = LUA_NOREF;
}

// A wait is final once the session let its waiter through: only then has it
// stopped touching the record.
bool isFinal(PendingCall* wait) {
  // tryWait takes the permit, so true comes once per wait and the caller has to deal with the
  // record then.
  return wait->status.load(std::memory_order_acquire) != PendingCall::kOutstanding && wait->semaphore.tryWait();
}

// The coroutine's finalizer, when it has one, with the reason on top of the
// main stack (popped); errors go to the state's error handler.
void finalize(Job* job) {
  lua_State* L = gState->luaState();
  lua_rawgeti(L, LUA_REGISTRYINDEX, gFinalizersRef);
  lua_rawgeti(L, LUA_REGISTRYINDEX, job->threadRef);
  lua_pushvalue(L, -1);
  lua_rawget(L, -3);
  if (!lua_isfunction(L, -1)) {
    lua_pop(L, 4);
    return;
  }
  lua_insert(L, -4);  // finalizer, reason, table, thread
  // The entry goes before the call, so the finalizer runs once even when it raises an error.
  lua_pushnil(L);
  lua_rawset(L, -3);  // finalizer, reason, table
  lua_pop(L, 1);
  gState->pcall(L, 1, 0);
}

void endJob(Job* job, int result) {
  if (!gState) return;
  lua_State* L = gState->luaState();
  // lua_resume gives 0 for a finished coroutine, LUA_YIELD (1) for a yield and 2 or more for an
  // error; -1 is runJobs' own value for a job it did not resume. An error is tested first, so its
  // text wins over a cancellation.
  if (result >= 2) {
    lua_State* thread = job->thread;
    if (!thread) {
      // Cancelled while it ran: its reference still holds the coroutine.
      lua_rawgeti(L, LUA_REGISTRYINDEX, job->threadRef);
      thread = lua_tothread(L, -1);
      lua_pop(L, 1);
    }
    const int type = thread ? lua_type(thread, -1) : LUA_TNONE;
    if (type == LUA_TSTRING || type == LUA_TNUMBER) {
      std::size_t size = 0;
      const char* text = lua_tolstring(thread, -1, &size);
      lua_pushlstring(L, text, size);
    } else {
      lua_pushnil(L);
    }
  } else if (!job->thread || result < 0) {
    // A coroutine that cancelled itself arrives with LUA_YIELD but a null thread, so this case
    // must be tested before the yield.
    lua_pushstring(L, "cancel");
  } else if (result == LUA_YIELD) {
    // After a remote call a new job already holds its own reference. A coroutine that yielded for
    // another reason has no such job and is not resumed.
    releaseThreadRef(job);
    return;
  } else {
    lua_pushnil(L);
  }
  // finalize finds the coroutine through threadRef, so the reference is released after it.
  finalize(job);
  releaseThreadRef(job);
}

// Resumes the waiting job's coroutine with what its convention gives for the wait.
int resumeWaiting(Job* job) {
  lua_State* thread = job->thread;
  PendingCall* wait = job->wait;
  // The record now belongs to this function. complete or freeScriptPendingCall frees it, so the
  // status is read before either runs.
  job->wait = nullptr;
  const std::int32_t status = wait->status.load(std::memory_order_acquire);
  int values = 0;
  if (job->resultsOnly == kResultsOnly) {
    if (status == 0) {
      values = job->complete(thread, wait);
    } else {
      lua_pushnil(thread);
      freeScriptPendingCall(wait);
      values = 1;
    }
  } else if (status == 0) {
    lua_pushnil(thread);
    // A single result 5 resumes the coroutine with nil, 5 and values 2; completeVoid adds none,
    // leaving just nil.
    values = 1 + job->complete(thread, wait);
  } else {
    lua_pushnumber(thread, status == 1 ? 0 : 1);
    lua_pushnil(thread);
    freeScriptPendingCall(wait);
    values = 2;
  }
  return lua_resume(thread, values);
}

}  // namespace

void addWaitingJob(lua_State* thread, PendingCall* wait, CompleteFunction complete, std::uint8_t resultsOnly) {
  // The main thread cannot be resumed: its wait goes to a cancelled job,
  // which frees it once final.
  const bool main = lua_pushthread(thread) == 1;
  // Needed besides the running job's reference, which endJob drops as soon as the coroutine
  // yields.
  const int ref = luaL_ref(thread, LUA_REGISTRYINDEX);
  if (!append(main ? nullptr : thread, wait, complete, resultsOnly, ref)) {
    luaL_unref(thread, LUA_REGISTRYINDEX, ref);
    luaL_error(thread, "remop: no memory for a job");
  }
  if (main) luaL_error(thread, "remop: a remote call waits only inside a job");
}

int completeVoid(lua_State*, PendingCall* wait) {
  freeScriptPendingCall(wait);
  return 0;
}

void freeScriptPendingCall(PendingCall* call) {
  if (!call) return;
  auto* reader = static_cast<SessionReplyReader*>(call->replyReader);
  if (!reader) return;
  // Copied before the release, which may end the reader that gives access to the pool.
  mem::PoolRef pool = *reader->sessionPool();
  call->replyReader = nullptr;
  reader->release();
  PendingCall::destroy(call, pool);
}

void runJobs() {
  // A job or handler that calls back into runJobs returns at once, so one pass at a time walks the
  // list.
  if (gRunning) return;
  gRunning = true;
  if (ConxHelper* helper = ConxHelper::get()) helper->drainNotifications();
  for (Job* job = gJobs.first; job;) {
    int result = -1;
    if (job->wait) {
      if (!isFinal(job->wait)) {
        job = job->next;
        continue;
      }
      if (job->thread) {
        result = resumeWaiting(job);
      } else {
        freeScriptPendingCall(job->wait);
        job->wait = nullptr;
      }
    } else if (job->thread) {
      result = lua_resume(job->thread, 0);
    }
    endJob(job, result);
    // Read after the job ran: it may have appended the coroutine's next job, which then still
    // belongs to this pass.
    Job* next = job->next;
    unlink(job);
    job = next;
  }
  gRunning = false;
}

std::int32_t jobCount() { return gJobs.count; }

namespace detail {

void setJobsState(::lua::vm::State* state, int finalizersRef) {
  gState = state;
  gFinalizersRef = finalizersRef;
}

bool appendStartJob(lua_State* thread, int threadRef) {
  return append(thread, nullptr, nullptr, kNilAndResults, threadRef);
}

bool cancelJobOf(lua_State* thread) {
  for (Job* job = gJobs.first; job; job = job->next)
    if (job->thread == thread) {
      // The job stays listed, because a waiting one must keep its call until that is final.
      job->thread = nullptr;
      return true;
    }
  return false;
}

void freeAllJobs() {
  while (Job* job = gJobs.first) {
    if (PendingCall* wait = job->wait) {
      // A call still outstanding is its session's until the waiter is let
      // through: closing the session finishes it, or a reply under way does.
      if (!isFinal(wait)) {
        static_cast<SessionReplyReader*>(wait->replyReader)->session()->close("the scripts shut down");
        wait->wait();
      }
      freeScriptPendingCall(wait);
    }
    releaseThreadRef(job);
    unlink(job);
  }
}

}  // namespace detail

}  // namespace remop::lua
