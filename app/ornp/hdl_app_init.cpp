/*
 * Starts the registered handlers front to back and stops them back to front. Both walks rely on
 * the flag each handler carries: InitApp sets it after a successful start, and ShutdownApp touches
 * only handlers that have it.
 */
#include "app/ornp/hdl_app_init.h"

#include "app/ornp/global_collection.h"

namespace ornp {

namespace {
HDL_APP_INIT_COLLECTION* gCollection = nullptr;
}

HDL_APP_INIT::HDL_APP_INIT(HDL_APP_INIT_COLLECTION* collection) : GuardedHandler(collection) { join(this); }

HDL_APP_INIT::~HDL_APP_INIT() { leave(this); }

bool HDL_APP_INIT::OnAppInit() { return true; }
void HDL_APP_INIT::OnAppShutdown() {}

void HDL_APP_INIT_COLLECTION::OnHandlerFailed(HDL_APP_INIT*) {}

bool HDL_APP_INIT_COLLECTION::InitApp() {
  started_ = true;
  Iterator it;
  registerForward(it);
  for (it = begin(); it.atItem(); ++it) {
    HDL_APP_INIT* h = it.item();
    // Lets InitApp run again to start only handlers that joined later.
    if (h->started_) continue;
    bool ok = h->OnAppInit();
    // A handler that left during its own call is gone: its flag is not ours to write.
    bool stayed = it.atItem() && it.item() == h;
    if (ok) {
      if (stayed) h->started_ = true;
      continue;
    }
    OnHandlerFailed(stayed ? h : nullptr);
    // The failing handler's flag is still false, so it gets no OnAppShutdown: if A and B started
    // and C fails, B then A are stopped.
    ShutdownApp();
    return false;
  }
  return true;
}

void HDL_APP_INIT_COLLECTION::ShutdownApp() {
  started_ = false;
  ReverseIterator it;
  registerReverse(it);
  for (it = rbegin(); it.atItem(); --it) {
    HDL_APP_INIT* h = it.item();
    if (!h->started_) continue;
    // Cleared before the call, since the handler may destroy itself in it.
    h->started_ = false;
    h->OnAppShutdown();
  }
}

HDL_APP_INIT_COLLECTION* getAppInitCollection() { return gCollection; }
bool createAppInitCollection() { return detail::createGlobal(gCollection); }
void destroyAppInitCollection() { detail::destroyGlobal(gCollection); }

}  // namespace ornp
