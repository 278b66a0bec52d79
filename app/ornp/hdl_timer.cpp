#include "app/ornp/hdl_timer.h"

#include "app/ornp/global_collection.h"

namespace ornp {

namespace {
HDL_TIMER_COLLECTION* gTimers = nullptr;
}

HDL_TIMER::HDL_TIMER(std::uint32_t order, HDL_TIMER_COLLECTION* collection) : collection_(collection) {
  setOrderKey(order);
  if (collection_) collection_->list_.insertSorted(this);
}

HDL_TIMER::~HDL_TIMER() {
  if (collection_) collection_->list_.erase(collection_->list_.find(this));
}

void HDL_TIMER::OnTimer(float) {}

void HDL_TIMER::SetOrder(std::uint32_t order) {
  if (collection_) collection_->list_.reinsert(this, order);
}

HDL_TIMER_COLLECTION::~HDL_TIMER_COLLECTION() {
  for (HDL_TIMER* h = list_.head(); h; h = h->nextItem()) h->collection_ = nullptr;
}

void HDL_TIMER_COLLECTION::Update(float step) {
  TimerList::Iterator it;
  list_.registerForward(it);
  for (it = list_.begin(); it != list_.end(); ++it) CallTimer(step, it.item());
  totalTime_ += step;
  // A second pass, so a handler that joined during the calls gets this frame too.
  for (HDL_TIMER* h = list_.head(); h; h = h->nextItem()) h->totalTime_ += step;
}

void HDL_TIMER_COLLECTION::CallTimer(float step, HDL_TIMER* handler) {
  handler->OnTimer(handler->timeMode_ == kTimeScaled ? step * timeScale_ : step);
}

HDL_TIMER_COLLECTION* getTimerCollection() { return gTimers; }
bool createTimerCollection() { return detail::createGlobal(gTimers); }
void destroyTimerCollection() { detail::destroyGlobal(gTimers); }

}  // namespace ornp
