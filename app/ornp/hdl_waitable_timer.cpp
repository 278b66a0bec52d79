/*
 * Accumulates frame steps in periodic timers held in a table of slots and calls a timer back once
 * its period has passed.
 */
#include "app/ornp/hdl_waitable_timer.h"

#include "app/ornp/global_collection.h"

namespace ornp {

namespace {
// Periods at or below this count as not armed.
constexpr float kMinPeriod = 0.000001f;

HDL_WAITABLE_TIMER_COLLECTION* gCollection = nullptr;
}  // namespace

HDL_WAITABLE_TIMER::HDL_WAITABLE_TIMER(HDL_WAITABLE_TIMER_COLLECTION* collection) : collection_(collection) {
  // A timer the full table refused is nobody's: it keeps no collection.
  if (collection_ && !collection_->Add(this)) collection_ = nullptr;
}

HDL_WAITABLE_TIMER::~HDL_WAITABLE_TIMER() {
  if (collection_) collection_->Remove(this);
}

void HDL_WAITABLE_TIMER::OnWaitableTimer() {}

void HDL_WAITABLE_TIMER::SetPeriod(float seconds) {
  period_ = seconds;
  // An unarmed timer still gathers time in Advance; clearing it here keeps a newly armed one from
  // firing early.
  elapsed_ = 0.0f;
}

void HDL_WAITABLE_TIMER::Advance(float step) {
  elapsed_ += step;
  // With period 1, elapsed 0.9 and step 2.5, the sum 3.4 fires once and leaves 2.4; a sum of
  // exactly 1 waits.
  if (period_ > kMinPeriod && elapsed_ > period_) {
    // Subtracted before the callback, so a SetPeriod made inside it keeps its fresh zero.
    elapsed_ -= period_;
    OnWaitableTimer();
  }
}

void HDL_WAITABLE_TIMER_COLLECTION::Update(float step) {
  for (std::int32_t i = 0; i < GetCount(); ++i)
    if (HDL_WAITABLE_TIMER* t = GetAt(i)) t->Advance(step);
}

HDL_WAITABLE_TIMER_COLLECTION* getWaitableTimerCollection() { return gCollection; }

bool createWaitableTimerCollection(std::int32_t capacity) { return detail::createGlobal(gCollection, capacity); }

void destroyWaitableTimerCollection() { detail::destroyGlobal(gCollection); }

}  // namespace ornp
