#pragma once

#include <cstdint>
#include <memory>

#include "core/thread/runnable_runner.h"

namespace fs::detail {

// Whole transfers at a file offset: short counts are retried until every
// byte moved, so false means an error or the file ending first.
bool readAt(int fd, void* buffer, std::uint64_t size, std::uint64_t offset);
bool writeAt(int fd, const void* buffer, std::uint64_t size, std::uint64_t offset);

// Makes and starts the worker thread of a transfer object unless it has one;
// false, with no worker, when the system refuses the thread.
bool ensureWorker(std::unique_ptr<thread::RunnableRunner>& worker, thread::Runnable* body, const char* name);

}  // namespace fs::detail
