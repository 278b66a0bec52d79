/*
 * Passes the process arguments to the process clock and reports its answer as the component's
 * success.
 */
#include "core/timer/sentinel.h"

#include "core/timer/clock.h"
#include "core/vel/process_arguments.h"

namespace timer {

void Sentinel::initialize(crt::InitializationResult& result) {
  result.success = detail::processClock().initialize(&vel::getArg);
}

}  // namespace timer
