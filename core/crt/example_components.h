#pragma once

#include "core/crt/component.h"

// Two framework examples, also the smallest components to try the pattern on.
namespace crt::detail {

// Fails every start, so starting it shows the warning and the fatal error.
class Test : public Component<Test> {
 public:
  static constexpr const char* kComponentName = "Test";
  static constexpr std::uint32_t kDefaultConfiguration = 10;
  constexpr Test() = default;

 private:
  friend class Component<Test>;
  void initialize(InitializationResult& result) { result.success = false; }
  void shutdown() {}
};

// Always starts and does nothing.
class NoOperationSentinel : public Component<NoOperationSentinel> {
 public:
  static constexpr const char* kComponentName = "NoOperationSentinel";
  constexpr NoOperationSentinel() = default;

 private:
  friend class Component<NoOperationSentinel>;
  void initialize(InitializationResult& result) { result.success = true; }
  void shutdown() {}
};

}  // namespace crt::detail
