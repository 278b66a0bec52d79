#pragma once

#include <cstdint>

#include "net/core/link.h"
#include "net/core/processors.h"
#include "net/time/clock_offset_estimator.h"

namespace net::time {

// Asks the host for its clock now and then and keeps the network time: our
// clock plus the estimated offset, never going back.
class SynchronizerClient : public core::IncomingPacketsProcessor {
 public:
  SynchronizerClient(const core::LinkRef& link, std::uint32_t sampleCount);
  ~SynchronizerClient() override;

  // Leaves the current link and listens on the new one (null: none).
  void setLink(const core::LinkRef& link);
  // Sends a request when `interval` microseconds have passed since the last.
  void update(std::uint64_t interval);
  // Microseconds of the host's clock; 0 before the first reply.
  std::uint64_t networkTime();

  void onPacket(const core::LinkRef& link, const void* data, unsigned size) override;

  const ClockOffsetEstimator& estimator() const { return estimator_; }

 private:
  core::LinkRef link_;
  ClockOffsetEstimator estimator_;
  std::uint64_t lastRequestTime_ = 0;
};

}  // namespace net::time
