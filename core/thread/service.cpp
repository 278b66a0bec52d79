#include "core/thread/service.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "core/cstl/exclusive_bidirectional_list.h"
#include "core/mem/allocation.h"

namespace thread {

namespace {

constexpr char kServiceName[] = "thread.Service";
constexpr char kDefaultRunnerName[] = "thread::Service::executeAsync";
constexpr std::uint32_t kFirstPauseMs = 500;
constexpr std::uint32_t kSecondPauseMs = 20;

}  // namespace

struct Service::Node : cstl::ExclusiveBidirectionalList<Node>::Item {
  Node(RunnableRunner* r, const mem::PoolRef& p) : runner(r), pool(p) {}
  RunnableRunner* runner;
  mem::PoolRef pool;  // the pool the runner came from
  bool joining = false;  // the service thread waits for it: nobody else disposes of it
};

struct Service::State {
  cstl::ExclusiveBidirectionalList<Node> runners;
  std::mutex lock;
  // The stop flag wakes the service thread's pauses at once.
  std::condition_variable stopChanged;
  bool stop = false;
};

Service::Service(const mem::PoolRef& pool, bool startNow)
    : ThreadObject(ThreadSettings(Priority::midpoint(Priority::current(), Priority::highest()), StackSize::systemDefault()),
                   kServiceName),
      pool_(pool),
      state_(new (MEM_NEW_IN(pool_)) State()) {
  if (startNow && state_) start();
}

Service::~Service() {
  if (state_) {
    {
      std::lock_guard<std::mutex> guard(state_->lock);
      state_->stop = true;
    }
    state_->stopChanged.notify_all();
  }
  join();
  if (!state_) return;
  // Runners still listed are waited for: their runnables may still be working.
  while (Node* node = state_->runners.head()) {
    state_->runners.remove(node);
    dispose(node);
  }
  mem::deleteFromPool(state_, pool_, MEM_CALLER_ADDRESS());
}

bool Service::executeAsync(Runnable* runnable, const char* name) {
  if (!state_) return false;
  // Both blocks first: a runner that started without its node would never be collected.
  Node* node = new (MEM_NEW_IN(pool_)) Node(nullptr, pool_);
  if (!node) return false;
  ThreadSettings settings(Priority::current(), StackSize::systemDefault());
  node->runner = new (mem::kPool, mem::ownCodeAddress(), pool_, alignof(RunnableRunner))
      RunnableRunner(runnable, settings, name ? name : kDefaultRunnerName);
  if (!node->runner) {
    mem::deleteFromPool(node, pool_, MEM_CALLER_ADDRESS());
    return false;
  }
  if (!node->runner->start()) {
    // The work never runs: nothing is left behind to be collected.
    dispose(node);
    return false;
  }
  std::lock_guard<std::mutex> guard(state_->lock);
  state_->runners.pushBack(node);
  return true;
}

void Service::collectFinished() {
  if (!state_) return;
  std::lock_guard<std::mutex> guard(state_->lock);
  Node* node = state_->runners.head();
  while (node) {
    Node* next = node->nextItem();
    if (!node->joining && node->runner->getState() != kThreadStarted) {
      state_->runners.remove(node);
      dispose(node);
    }
    node = next;
  }
}

std::uint32_t Service::runnerCount() const {
  if (!state_) return 0;
  std::lock_guard<std::mutex> guard(state_->lock);
  return state_->runners.count();
}

void Service::dispose(Node* node) {
  mem::deleteFromPool(node->runner, node->pool, MEM_CALLER_ADDRESS());
  mem::deleteFromPool(node, pool_, MEM_CALLER_ADDRESS());
}

bool Service::waitForStop(std::uint32_t ms) {
  std::unique_lock<std::mutex> guard(state_->lock);
  return state_->stopChanged.wait_for(guard, std::chrono::milliseconds(ms), [this] { return state_->stop; });
}

void Service::run() {
  if (!state_) return;
  for (;;) {
    Node* first = nullptr;
    {
      std::lock_guard<std::mutex> guard(state_->lock);
      if (state_->stop) return;
      // Claimed, not taken off the list, before the wait: collectFinished on
      // another thread leaves it alone, and it counts until its work has returned.
      first = state_->runners.head();
      if (first) first->joining = true;
    }
    if (first) {
      first->runner->join();
      {
        std::lock_guard<std::mutex> guard(state_->lock);
        state_->runners.remove(first);
      }
      dispose(first);
    }
    if (waitForStop(kFirstPauseMs) || waitForStop(kSecondPauseMs)) return;
  }
}

}  // namespace thread
