#pragma once

#include "core/crt/component.h"

namespace timer {

// The process clock as a component: starting it reads "--timer=" and takes
// the clock's base.
class Sentinel : public crt::Component<Sentinel> {
 public:
  static constexpr const char* kComponentName = "Sentinel";
  constexpr Sentinel() = default;

 private:
  friend class crt::Component<Sentinel>;
  void initialize(crt::InitializationResult& result);
  // The clock needs no timer resolution to be given back here.
  void shutdown() {}
};

}  // namespace timer
