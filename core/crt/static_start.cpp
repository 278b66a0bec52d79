// The sentinel components run from before the first constructor of ordinary
// priority (after the process arguments are stored) until after the last
// static destructor; then whatever is still running is listed.
#include "core/crt/component_holder_base.h"
#include "core/mem/pool_factory.h"
#include "core/qo/profile_sentinel.h"
#include "core/qo/transport/transport.h"
#include "core/timer/sentinel.h"

namespace {

bool gTransportStarted = false;
bool gClockStarted = false;
bool gProfileStarted = false;

[[gnu::constructor(102)]] void startSentinels() {
  // First, so that the default pool's creation already reaches the stream.
  gTransportStarted = qo::transport::Sentinel::start() != nullptr;
  gClockStarted = timer::Sentinel::start() != nullptr;
  mem::createSystemDefaultPool();
  gProfileStarted = qo::profile::Sentinel::start() != nullptr;
}

[[gnu::destructor(102)]] void stopSentinels() {
  if (gProfileStarted) qo::profile::Sentinel::release();
  mem::releaseSystemDefaultPool();
  if (gClockStarted) timer::Sentinel::release();
  if (gTransportStarted) qo::transport::Sentinel::release();
  crt::detail::reportLiveComponents();
}

}  // namespace
