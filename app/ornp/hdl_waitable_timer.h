#pragma once

#include <cstdint>

#include "app/ornp/collection.h"

namespace ornp {

class HDL_WAITABLE_TIMER_COLLECTION;

// A periodic timer advanced by the frame step. It joins its collection's table
// when built and belongs to it from then on (see COLLECTION); when the table
// is full it stays out, with no collection, and is never advanced.
class HDL_WAITABLE_TIMER {
 public:
  explicit HDL_WAITABLE_TIMER(HDL_WAITABLE_TIMER_COLLECTION* collection);
  HDL_WAITABLE_TIMER(const HDL_WAITABLE_TIMER&) = delete;
  HDL_WAITABLE_TIMER& operator=(const HDL_WAITABLE_TIMER&) = delete;
  virtual ~HDL_WAITABLE_TIMER();

  virtual void OnWaitableTimer();

  // Arms the timer (a period of a microsecond or less never fires) and restarts it.
  void SetPeriod(float seconds);
  // Fires at most once a step; time beyond one period carries over.
  void Advance(float step);

  float GetPeriod() const { return period_; }
  float GetElapsed() const { return elapsed_; }
  HDL_WAITABLE_TIMER_COLLECTION* GetCollection() const { return collection_; }

 private:
  HDL_WAITABLE_TIMER_COLLECTION* collection_;
  float elapsed_ = 0.0f;
  float period_ = -0.0f;
};

class HDL_WAITABLE_TIMER_COLLECTION : public COLLECTION<HDL_WAITABLE_TIMER> {
 public:
  explicit HDL_WAITABLE_TIMER_COLLECTION(std::int32_t capacity) : COLLECTION(capacity) {}
  const char* GetName() const override { return "WaitableTimer"; }

  // Advances every timer in slot order.
  void Update(float step);
};

// The frame loop advances it when it exists; the game never creates it.
HDL_WAITABLE_TIMER_COLLECTION* getWaitableTimerCollection();
bool createWaitableTimerCollection(std::int32_t capacity);
void destroyWaitableTimerCollection();

}  // namespace ornp
