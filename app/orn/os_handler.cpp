/*
 * Keeps a single handler behind a file-level pointer and asks the application to quit when F11 is
 * pressed in developer mode. The constructor reads the collection pointers as they are at that
 * moment, so the application-init collection has to exist before createOsHandler runs, or the
 * handler never joins it.
 */
#include "app/orn/os_handler.h"

#include "app/gprj/config_flags.h"
#include "app/vel/application.h"
#include "core/cstl/singleton.h"
#include "core/mem/allocation.h"

namespace orn {

namespace pw = platform::window;

namespace {
OS_HANDLER* gOsHandler = nullptr;
}

OS_HANDLER* osHandler() { return gOsHandler; }

OS_HANDLER::OS_HANDLER()
    : ornp::HDL_TIMER(kTimerOrder, ornp::getTimerCollection()),
      ornp::HDL_WND_MESSAGE(ornp::getWndMessageCollection()),
      ornp::HDL_APP_INIT(ornp::getAppInitCollection()),
      gprj::HDL_MAP_INIT(kMapInitOrder) {}

OS_HANDLER::~OS_HANDLER() {
  // Only the instance the pointer names clears it; another one going away leaves it alone.
  if (gOsHandler == this) gOsHandler = nullptr;
}

std::int32_t OS_HANDLER::OnWndMessage(const pw::Message& msg, ornp::WindowResult*) {
  if (msg.message == pw::WM_KEYDOWN && msg.wParam == pw::VK_F11 && gprj::developerMode())
    if (auto* app = vel::currentApplicationBase()) app->SetQuit();
  return ornp::kWndNotHandled;
}

bool createOsHandler() {
  // A second one would be a second registration in every collection, and the
  // first would be lost.
  if (gOsHandler) return true;
  // The block comes from the same pool destroyOsHandler returns it to.
  void* block = mem::allocate(sizeof(OS_HANDLER), mem::kPool, mem::ownCodeAddress(), mem::getSystemDefaultPool());
  gOsHandler = block ? new (block) OS_HANDLER : nullptr;
  if (!gOsHandler) return false;
  cstl::notifySingletonCreated(typeid(OS_HANDLER));
  return true;
}

void destroyOsHandler() {
  if (!gOsHandler) return;
  mem::deleteFromPool(gOsHandler, mem::getSystemDefaultPool(), mem::ownCodeAddress());
  gOsHandler = nullptr;
  cstl::notifySingletonDestroyed(typeid(OS_HANDLER));
}

}  // namespace orn
