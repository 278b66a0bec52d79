/*
 * Carries a request slot from filling through queueing to its end, and reports each step to the
 * handler. start stores the fields and then publishes kQueued; complete and cancel both end in
 * finish. release leaves the freeing to the file, and requeue pulls a still queued request back to
 * kFilling before starting it again.
 */
#include "fs/async/request.h"

#include "fs/async/driver.h"
#include "fs/async/file.h"
#include "fs/async/handler.h"

namespace fs::async {

void Request::start(File* file, std::uint32_t offset, std::uint32_t size, void* buffer, Handler* handler,
                    void* userData) {
  userData_ = userData;
  driver_ = file->driver();
  file_ = file;
  offset_ = offset;
  size_ = size;
  buffer_ = buffer;
  handler_ = handler;
  bytesDone_.store(0, std::memory_order_relaxed);
  handler->onQueued(file, this, userData);
  // Comes last: the release store makes the plain fields visible to the worker whose tryStart
  // takes the slot.
  state_.store(kQueued, std::memory_order_release);
}

void Request::setProgress(std::uint32_t bytesDone) {
  bytesDone_.store(bytesDone, std::memory_order_relaxed);
  handler_->onProgress(file_, this, userData_);
}

void Request::finish(State state, bool completed) {
  Handler* handler = handler_;
  File* file = file_;
  void* userData = userData_;
  state_.store(state, std::memory_order_release);
  if (completed)
    handler->onCompleted(file, this, userData);
  else
    handler->onCancelled(file, this, userData);
}

void Request::complete() {
  setProgress(size_);
  finish(kDone, true);
}

void Request::cancel() { finish(kFailed, false); }

void Request::release() { file_->cancel(this); }

bool Request::requeue(std::uint32_t offset, std::uint32_t size, void* buffer, Handler* handler, void* userData) {
  // Checked first, so a refused read leaves the request as it was.
  if (!file_->acceptsRead(offset, size, buffer)) return false;
  if (!transition(kQueued, kFilling)) return false;
  start(file_, offset, size, buffer, handler ? handler : &defaultHandler(), userData);
  // A worker that looked while the slot was being refilled has passed it by.
  driver_->wake();
  return true;
}

}  // namespace fs::async
