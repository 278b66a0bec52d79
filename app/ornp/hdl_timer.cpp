/*
 * Hands the frame step to registered timers in key order, then adds it unscaled to the
 * collection's and each handler's running total.
 */
#include "app/ornp/hdl_timer.h"

#include "app/ornp/global_collection.h"

namespace ornp {

namespace {
HDL_TIMER_COLLECTION* gTimers = nullptr;
}

HDL_TIMER::HDL_TIMER(std::uint32_t order, HDL_TIMER_COLLECTION* collection)
    : SortedHandler(order), collection_(collection) {
  join(this, collection_);
}

HDL_TIMER::~HDL_TIMER() { leave(this, collection_); }

void HDL_TIMER::OnTimer(float) {}

void HDL_TIMER::SetOrder(std::uint32_t order) {
  move(this, collection_, order);
}

HDL_TIMER_COLLECTION::~HDL_TIMER_COLLECTION() {
  // The items are still linked here; a handler that outlives the collection then finds null and
  // its leave does nothing.
  for (HDL_TIMER* h = list_.head(); h; h = h->nextItem()) h->collection_ = nullptr;
}

void HDL_TIMER_COLLECTION::Update(float step) {
  detail::walk(list_, [&](HDL_TIMER* h) { CallTimer(step, h); });
  // Added after the calls, so OnTimer still reads totals without this step.
  totalTime_ += step;
  // A second pass, so a handler that joined during the calls gets this frame too.
  for (HDL_TIMER* h = list_.head(); h; h = h->nextItem()) h->totalTime_ += step;
}

void HDL_TIMER_COLLECTION::CallTimer(float step, HDL_TIMER* handler) {
  // With step 0.02 and scale 0.5, kTimeScaled gets 0.01 and any other mode 0.02.
  handler->OnTimer(handler->timeMode_ == kTimeScaled ? step * timeScale_ : step);
}

HDL_TIMER_COLLECTION* getTimerCollection() { return gTimers; }
bool createTimerCollection() { return detail::createGlobal(gTimers); }
void destroyTimerCollection() { detail::destroyGlobal(gTimers); }

}  // namespace ornp
