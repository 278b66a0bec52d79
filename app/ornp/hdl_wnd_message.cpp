/*
 * Passes main window messages along a chain of registered handlers until one ends it, and folds
 * their answers into one. Activation changes are broadcast to the same handlers, gated by a flag.
 * A query stops at the first handler that claims it.
 */
#include "app/ornp/hdl_wnd_message.h"

#include "app/ornp/global_collection.h"

namespace ornp {

namespace {
HDL_WND_MESSAGE_COLLECTION* gCollection = nullptr;
}

HDL_WND_MESSAGE::HDL_WND_MESSAGE(HDL_WND_MESSAGE_COLLECTION* collection) : GuardedHandler(collection) { join(this); }

HDL_WND_MESSAGE::~HDL_WND_MESSAGE() { leave(this); }

std::int32_t HDL_WND_MESSAGE::OnWndMessage(const platform::window::Message&, WindowResult*) { return kWndNotHandled; }
bool HDL_WND_MESSAGE::OnQuery(std::uint32_t) { return false; }
void HDL_WND_MESSAGE::OnAppActivate() {}
void HDL_WND_MESSAGE::OnAppDeactivate() {}

std::int32_t HDL_WND_MESSAGE_COLLECTION::Dispatch(const platform::window::Message& msg, WindowResult* result) {
  bool handled = false;
  Iterator it;
  // Registration lets a handler destroy itself while being called; the walk then still reaches the
  // next one.
  registerForward(it);
  for (it = begin(); it.atItem(); ++it) {
    std::int32_t answer = it->OnWndMessage(msg, result);
    if (answer == kWndDefault || answer == kWndFinal) return answer;
    // Later handlers get the same result pointer and may overwrite it; answers 1, 0, 1 return 1,
    // but 1, 3 return 3.
    if (answer == kWndHandled) handled = true;
  }
  return handled ? kWndHandled : kWndNotHandled;
}

void HDL_WND_MESSAGE_COLLECTION::OnAppActivate() {
  if (active_) return;
  // Set before the broadcast, so handlers asking IsActive see the new state and a repeated call
  // from one returns at once.
  active_ = true;
  broadcast([&](HDL_WND_MESSAGE* h) { h->OnAppActivate(); });
}

void HDL_WND_MESSAGE_COLLECTION::OnAppDeactivate() {
  if (!active_) return;
  active_ = false;
  broadcast([&](HDL_WND_MESSAGE* h) { h->OnAppDeactivate(); });
}

bool HDL_WND_MESSAGE_COLLECTION::Query(std::uint32_t value) {
  return broadcastUntil([&](HDL_WND_MESSAGE* h) { return h->OnQuery(value); });
}

HDL_WND_MESSAGE_COLLECTION* getWndMessageCollection() { return gCollection; }
bool createWndMessageCollection() { return detail::createGlobal(gCollection); }
void destroyWndMessageCollection() { detail::destroyGlobal(gCollection); }

}  // namespace ornp
