#include "app/gprj/wnd_message_trap.h"

#include "app/gprj/config_flags.h"
#include "app/vel/application.h"
#include "platform/window/window.h"

namespace gprj {

namespace pw = platform::window;

_WND_MESSAGE_TRAP::_WND_MESSAGE_TRAP()
    : ornp::HDL_NEW_FRAME(ornp::getNewFrameCollection()), ornp::HDL_WND_MESSAGE(ornp::getWndMessageCollection()) {
  // The application starts active; the chain must know, or the first switch
  // away would be taken for a repeat and never reach the handlers.
  if (ornp::HDL_WND_MESSAGE_COLLECTION* chain = ornp::getWndMessageCollection()) chain->OnAppActivate();
}

_WND_MESSAGE_TRAP::~_WND_MESSAGE_TRAP() = default;

std::int32_t _WND_MESSAGE_TRAP::OnWndMessage(const pw::Message& msg, ornp::WindowResult* result) {
  switch (msg.message) {
    case pw::WM_CLOSE:
      // The window stays; the shutdown destroys it after the current frame.
      if (auto* app = vel::currentApplicationBase()) app->SetQuit();
      *result = 0;
      return ornp::kWndFinal;
    case pw::WM_ACTIVATEAPP: {
      pw::Message forward{msg.window, pw::WM_APP, msg.wParam & 0xFFFF, msg.lParam};
      if (inPump_)
        sendMessage(forward);
      else
        pw::postMessage(forward);
      *result = 0;
      return ornp::kWndHandled;
    }
    case pw::WM_SYSKEYDOWN:
      *result = 0;
      return ornp::kWndDefault;
    case pw::WM_APP: {
      *result = 0;
      if (backgroundFlag()) return ornp::kWndFinal;
      ornp::HDL_WND_MESSAGE_COLLECTION* chain = ornp::getWndMessageCollection();
      if (msg.wParam != 0 && inactive_) {
        inactive_ = false;
        if (chain) chain->OnAppActivate();
      } else if (msg.wParam == 0 && !inactive_) {
        inactive_ = true;
        if (chain) chain->OnAppDeactivate();
      }
      return ornp::kWndFinal;
    }
    default:
      return ornp::kWndNotHandled;
  }
}

void _WND_MESSAGE_TRAP::OnNewFrame(std::uint32_t) {
  inPump_ = true;
  // Only an inactive application with the background flag switched on later waits.
  if (inactive_ && backgroundFlag()) pw::waitMessage();
  pw::Message msg;
  while (pw::peekMessage(&msg)) MainWindowProc(msg);
  inPump_ = false;
}

ornp::WindowResult MainWindowProc(const pw::Message& msg) {
  ornp::WindowResult result = 0;
  if (ornp::HDL_WND_MESSAGE_COLLECTION* chain = ornp::getWndMessageCollection()) {
    std::int32_t answer = chain->Dispatch(msg, &result);
    if (answer == ornp::kWndHandled || answer == ornp::kWndFinal) return result;
  }
  return pw::defaultWindowProc(msg);
}

ornp::WindowResult sendMessage(const pw::Message& msg) { return MainWindowProc(msg); }

}  // namespace gprj
