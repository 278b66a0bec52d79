// The sentinel components run from before the first constructor of ordinary
// priority (after the process arguments are stored) until after the last
// static destructor; then whatever is still running is listed.
#include "core/crt/component_holder_base.h"
#include "core/timer/sentinel.h"

namespace {

bool gClockStarted = false;

[[gnu::constructor(102)]] void startSentinels() { gClockStarted = timer::Sentinel::start() != nullptr; }

[[gnu::destructor(102)]] void stopSentinels() {
  if (gClockStarted) timer::Sentinel::release();
  crt::detail::reportLiveComponents();
}

}  // namespace
