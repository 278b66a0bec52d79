#pragma once

#include "app/ornp/hdl_new_frame.h"
#include "app/ornp/hdl_wnd_message.h"

namespace gprj {

// Turns the window system's events into application events: close sets the
// quit flag, activation changes reach every window-message handler once, and
// the pump that runs once a frame dispatches every queued message.
class _WND_MESSAGE_TRAP : public ornp::HDL_NEW_FRAME, public ornp::HDL_WND_MESSAGE {
 public:
  _WND_MESSAGE_TRAP();
  ~_WND_MESSAGE_TRAP() override;

  std::int32_t OnWndMessage(const platform::window::Message& msg, ornp::WindowResult* result) override;
  void OnNewFrame(std::uint32_t frameCounter) override;

  bool Inactive() const { return inactive_; }

 private:
  bool inactive_ = false;
  bool inPump_ = true;
};

// The main window's procedure: the chain first, the system's default after it.
ornp::WindowResult MainWindowProc(const platform::window::Message& msg);

// A sent message is a direct call of the procedure; a posted one waits in the queue.
ornp::WindowResult sendMessage(const platform::window::Message& msg);

}  // namespace gprj
