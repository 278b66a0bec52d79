#pragma once

#include <cstdint>

#include "core/net/rpc/bound_method.h"
#include "core/net/rpc/groups/deferred_direct_call.h"
#include "core/net/rpc/raw_pointer.h"

namespace sound::win32::fmod {

// Carries the ends of channels found during the output's update to right
// after it, in the order they were found. A call names its voice by handle,
// so a voice deleted earlier in the same drain is skipped.
class DeferredCaller : public net::rpc::Addressable<DeferredCaller> {
 public:
  static constexpr std::uint32_t kBufferSize = 1024;

  DeferredCaller();
  ~DeferredCaller();
  DeferredCaller(const DeferredCaller&) = delete;
  DeferredCaller& operator=(const DeferredCaller&) = delete;

  bool ready() const { return buffer_ != nullptr && group() != nullptr; }
  // Queues "fmodChannelEndCallback"(voice, true); false when it cannot be queued.
  bool postChannelEnd(std::uint64_t voiceHandle);
  void dispatchPending() { group_.dispatchPending(); }

 private:
  void fmodChannelEndCallback(net::rpc::RawPointer voice, bool notify);

  std::uint8_t* buffer_;
  net::rpc::groups::DeferredDirectCall group_;
  net::rpc::Method2<DeferredCaller, net::rpc::RawPointer, bool> endCallback_{
      "fmodChannelEndCallback", &DeferredCaller::fmodChannelEndCallback};
};

}  // namespace sound::win32::fmod
