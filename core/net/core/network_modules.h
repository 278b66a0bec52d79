#pragma once

#include "core/crt/component.h"

namespace net::core::detail {

// The socket library as a counted component. POSIX sockets need no start-up,
// so the count is all there is: users still acquire it before their first
// socket and release it after their last, and the exit lists a forgotten one.
class NetworkModules : public crt::Component<NetworkModules> {
 public:
  static constexpr const char* kComponentName = "NetworkModules";
  constexpr NetworkModules() = default;

 private:
  friend class crt::Component<NetworkModules>;
  void initialize(crt::InitializationResult& result) { result.success = true; }
  void shutdown() {}
};

}  // namespace net::core::detail
