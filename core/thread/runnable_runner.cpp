/*
 * Runs a borrowed runnable on its own thread, joining in the destructor while run() can still
 * reach runnable_.
 */
#include "core/thread/runnable_runner.h"

namespace thread {

RunnableRunner::RunnableRunner(Runnable* runnable, ThreadSettings settings, const char* name)
    : ThreadObject(settings, name), runnable_(runnable) {}

RunnableRunner::~RunnableRunner() { join(); }

void RunnableRunner::run() {
  if (runnable_) runnable_->run();
}

}  // namespace thread
