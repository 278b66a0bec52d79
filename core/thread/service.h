#pragma once

#include <cstdint>

#include "core/cstl/singleton.h"
#include "core/mem/pool.h"
#include "core/thread/runnable_runner.h"

namespace thread {

// Runs runnables on short-lived threads of their own and disposes of the
// runners once they have finished: collectFinished does it for all finished
// ones, and the service's own thread, when started, waits for them in turn.
class Service : public cstl::Singleton<Service>, public ThreadObject {
 public:
  Service(const mem::PoolRef& pool, bool startNow);
  // Stops the service thread, then waits for and disposes of every runner left.
  ~Service() override;

  // Starts a runner at the caller's priority, named "thread::Service::executeAsync"
  // when name is null. False, with nothing started, when memory ran out or
  // the system refused the thread.
  bool executeAsync(Runnable* runnable, const char* name);
  void collectFinished();
  std::uint32_t runnerCount() const;

 protected:
  void run() override;

 private:
  struct State;
  struct Node;

  // Waits for the stop flag at most ms; true when it is set.
  bool waitForStop(std::uint32_t ms);
  void dispose(Node* node);

  mem::PoolRef pool_;
  State* state_;
};

}  // namespace thread
