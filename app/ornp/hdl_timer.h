#pragma once

#include <cstdint>

#include "app/ornp/sorted_handler.h"

namespace ornp {

class HDL_TIMER;
class HDL_TIMER_COLLECTION;

using TimerList = SortedExclusiveBidirectionalList<HDL_TIMER, HDL_TIMER_COLLECTION>;

// Time modes of a timer handler.
inline constexpr std::int32_t kTimePlain = 0;   // the frame step as it is
inline constexpr std::int32_t kTimeScaled = 1;  // the frame step times the collection's scale

// Base of every object called once per frame with the frame step, in ascending
// order key. Registered from construction to destruction; a handler built
// without a collection is never called.
class HDL_TIMER : public detail::SortedHandler<HDL_TIMER, HDL_TIMER_COLLECTION> {
 public:
  HDL_TIMER(std::uint32_t order, HDL_TIMER_COLLECTION* collection);
  virtual ~HDL_TIMER();

  virtual void OnTimer(float step);

  // Moves the handler to the place of a new key; without a collection the key stays.
  void SetOrder(std::uint32_t order);

  HDL_TIMER_COLLECTION* GetCollection() const { return collection_; }
  std::int32_t GetTimeMode() const { return timeMode_; }
  void SetTimeMode(std::int32_t mode) { timeMode_ = mode; }
  // Every unscaled frame step since the handler was registered.
  float GetTotalTime() const { return totalTime_; }

 private:
  friend class HDL_TIMER_COLLECTION;
  HDL_TIMER_COLLECTION* collection_;
  std::int32_t timeMode_ = kTimePlain;
  float totalTime_ = 0.0f;
};

class HDL_TIMER_COLLECTION : public detail::SortedCollection<HDL_TIMER, HDL_TIMER_COLLECTION> {
 public:
  // Handlers still registered are let go: they are no longer called and their
  // own destruction later touches nothing.
  virtual ~HDL_TIMER_COLLECTION();

  // The per-frame dispatch with the frame step in seconds.
  void Update(float step);
  void CallTimer(float step, HDL_TIMER* handler);

  float GetTimeScale() const { return timeScale_; }
  void SetTimeScale(float scale) { timeScale_ = scale; }
  float GetTotalTime() const { return totalTime_; }

 private:
  float timeScale_ = 1.0f;
  float totalTime_ = 0.0f;
};

// The application's collection; null until created.
HDL_TIMER_COLLECTION* getTimerCollection();
// True also when the allocation failed (the pointer then stays null).
bool createTimerCollection();
void destroyTimerCollection();

}  // namespace ornp
