#pragma once

#include <cstdint>

#include "app/ornp/guarded_handler.h"
#include "platform/window/messages.h"

namespace ornp {

class HDL_WND_MESSAGE;
class HDL_WND_MESSAGE_COLLECTION;

using WndMessageList = detail::GuardedList<HDL_WND_MESSAGE, HDL_WND_MESSAGE_COLLECTION>;

// The value the window procedure returns when the chain answers handled.
using WindowResult = std::int64_t;

// Answers of a window-message handler, and of the chain.
inline constexpr std::int32_t kWndNotHandled = 0;  // offer it to the next handler
inline constexpr std::int32_t kWndHandled = 1;     // result set; still offer it on
inline constexpr std::int32_t kWndDefault = 2;     // stop; the default window procedure runs
inline constexpr std::int32_t kWndFinal = 3;       // stop; the result is final

// Base of every object that sees the main window's messages, in registration order.
class HDL_WND_MESSAGE : public detail::GuardedHandler<HDL_WND_MESSAGE, HDL_WND_MESSAGE_COLLECTION> {
 public:
  explicit HDL_WND_MESSAGE(HDL_WND_MESSAGE_COLLECTION* collection);
  virtual ~HDL_WND_MESSAGE();

  virtual std::int32_t OnWndMessage(const platform::window::Message& msg, WindowResult* result);
  // True claims the value.
  virtual bool OnQuery(std::uint32_t value);
  virtual void OnAppActivate();
  virtual void OnAppDeactivate();
};

class HDL_WND_MESSAGE_COLLECTION : public detail::GuardedCollection<HDL_WND_MESSAGE, HDL_WND_MESSAGE_COLLECTION> {
 public:
  // Offers the message down the chain: kWndDefault or kWndFinal from a handler
  // ends it with that answer; otherwise kWndHandled when any handler answered
  // it, else kWndNotHandled.
  std::int32_t Dispatch(const platform::window::Message& msg, WindowResult* result);
  // Broadcast only on a change: repeated activations call the handlers once.
  void OnAppActivate();
  void OnAppDeactivate();
  bool IsActive() const { return active_; }
  // True at the first handler that claims the value.
  bool Query(std::uint32_t value);

 private:
  bool active_ = false;
};

HDL_WND_MESSAGE_COLLECTION* getWndMessageCollection();
bool createWndMessageCollection();
void destroyWndMessageCollection();

}  // namespace ornp
