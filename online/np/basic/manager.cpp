/*
 * Keeps listeners in fixed slots and calls a chosen notice on each one present. One lock covers
 * joining, leaving and delivery, so another thread's change waits until a running delivery is
 * over.
 */
#include "online/np/basic/manager.h"

namespace np::basic {

namespace {

// The system keeps the first 15 characters of a thread's name.
constexpr char kThreadName[] = "np::basic::Manager-common";

}  // namespace

Manager::Manager()
    : thread::ThreadObject(thread::ThreadSettings(thread::Priority::current(), thread::StackSize(kStackSize)),
                           kThreadName) {}

Manager::~Manager() { join(); }

void Manager::run() {}

void Manager::addListener(Listener* listener) {
  if (!listener) return;
  std::lock_guard<std::recursive_mutex> hold(lock_);
  for (Listener*& slot : listeners_) {
    if (slot) continue;
    slot = listener;
    listener->registered_ = true;
    return;
  }
}

void Manager::removeListener(Listener* listener) {
  if (!listener) return;
  std::lock_guard<std::recursive_mutex> hold(lock_);
  for (Listener*& slot : listeners_) {
    // The search goes on after a match: a listener added twice holds both slots, and both are
    // freed.
    if (slot != listener) continue;
    slot = nullptr;
    listener->registered_ = false;
  }
}

void Manager::notifyListeners(Notice notice, std::uintptr_t first, std::uintptr_t second) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  // Each slot is read when its turn comes, so a listener that slot 0's notice removes from slot 1
  // is not called.
  for (Listener* slot : listeners_)
    if (slot) (slot->*notice)(first, second);
}

}  // namespace np::basic
