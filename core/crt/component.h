#pragma once

#include <cstdint>
#include <type_traits>

#include "core/crt/component_holder_base.h"

namespace crt {

// An engine component with a counted lifetime. T derives from Component<T>,
// names itself with kComponentName, is constant-constructible and trivially
// destructible (it must outlive static destruction), and supplies
// initialize (InitializationResult&), which undoes its own work when it
// fails, and shutdown. T may also set kDefaultConfiguration.
template <typename T>
class Component {
 public:
  static constexpr std::uint32_t kDefaultConfiguration = 0;

  class __MyComponentHolderBase final : public detail::ComponentHolderBase {
   public:
    constexpr __MyComponentHolderBase() : ComponentHolderBase(T::kComponentName, T::kDefaultConfiguration) {}
  };

  [[gnu::noinline]] static T* acquire() {
    return static_cast<T*>(holder_.acquire(&object_, &initializeObject, MEM_CALLER_ADDRESS()));
  }
  // Acquires, reporting a failed start as a fatal error.
  [[gnu::noinline]] static T* start() {
    return static_cast<T*>(holder_.start(&object_, &initializeObject, MEM_CALLER_ADDRESS()));
  }
  [[gnu::noinline]] static void release() { holder_.release(&shutdownObject, MEM_CALLER_ADDRESS()); }
  [[gnu::noinline]] static bool isRunning() { return holder_.isRunning(MEM_CALLER_ADDRESS()); }
  [[gnu::noinline]] static void configure(std::uint32_t value) { holder_.configure(value, MEM_CALLER_ADDRESS()); }
  // Null unless running.
  static T* instance() { return static_cast<T*>(holder_.instance()); }
  static detail::ComponentHolderBase& holder() { return holder_; }

 protected:
  constexpr Component() = default;

  static std::uint32_t configuration() { return holder_.configuration(); }
  // The component object, running or not.
  static T& object() { return object_; }

 private:
  static void initializeObject(InitializationResult& result) {
    static_assert(std::is_trivially_destructible_v<T>);
    object_.initialize(result);
  }
  static void shutdownObject() { object_.shutdown(); }

  static __MyComponentHolderBase holder_;
  static T object_;
};

template <typename T>
constinit typename Component<T>::__MyComponentHolderBase Component<T>::holder_{};
template <typename T>
constinit T Component<T>::object_{};

}  // namespace crt
