#pragma once

#include <cstdint>

#include "core/crt/component.h"

namespace qo::profile {

// Frame profiling as a component: on when an argument is exactly "-qo.profile".
// The frame loop writes its frame marks only while it is on.
class Sentinel : public crt::Component<Sentinel> {
 public:
  static constexpr const char* kComponentName = "Sentinel";
  constexpr Sentinel() = default;

 private:
  friend class crt::Component<Sentinel>;
  void initialize(crt::InitializationResult& result);
  void shutdown();
};

bool isFrameProfilingOn();

namespace detail {
// Whether one of the arguments (null past the last) is exactly "-qo.profile".
bool hasProfileArgument(const char* (*arg)(std::uint32_t index));
}  // namespace detail

}  // namespace qo::profile
