/*
 * Logs a list's first refusal only: the flag lives in the list, so later refusals there stay
 * silent.
 */
#include "net/core/detail/processor_array.h"

#include "core/log/log_sink.h"

namespace net::core::detail {

void reportFullProcessorList(bool& reported, const char* what) {
  if (reported) return;
  reported = true;
  vel::logSinkf(vel::MSG_ERROR, "net", "a %s holds %u processors: a further one is refused", what,
                ProcessorArray<void>::kCapacity);
}

}  // namespace net::core::detail
