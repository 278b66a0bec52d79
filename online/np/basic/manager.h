#pragma once

#include <cstdint>
#include <mutex>

#include "core/cstl/singleton.h"
#include "core/thread/semaphore.h"
#include "core/thread/thread_object.h"

namespace np::basic {

// The base service object of the platform layer: a listener registry of two
// slots, a request semaphore and a worker thread. This platform has no
// service for it to talk to, so the thread is never started and nothing
// signals the semaphore.
class Manager : public thread::ThreadObject, public cstl::Singleton<Manager> {
 public:
  static constexpr std::uint32_t kListenerSlots = 2;
  static constexpr std::uint32_t kMaxRequests = 128;
  static constexpr std::uint32_t kStackSize = 131072;

  // Told of the service's notices; what each of the six carries is the
  // service's own.
  class Listener {
   public:
    virtual ~Listener() = default;
    virtual void notice1(std::uintptr_t, std::uintptr_t) {}
    virtual void notice2(std::uintptr_t, std::uintptr_t) {}
    virtual void notice3(std::uintptr_t, std::uintptr_t) {}
    virtual void notice4(std::uintptr_t, std::uintptr_t) {}
    virtual void notice5(std::uintptr_t, std::uintptr_t) {}
    virtual void notice6(std::uintptr_t, std::uintptr_t) {}

    bool isRegistered() const { return registered_; }

   private:
    friend class Manager;
    bool registered_ = false;
  };
  using Notice = void (Listener::*)(std::uintptr_t, std::uintptr_t);

  Manager();
  ~Manager() override;

  // The first free slot takes it; with both taken it stays unregistered.
  void addListener(Listener* listener);
  void removeListener(Listener* listener);
  // Slot 0 first.
  void notifyListeners(Notice notice, std::uintptr_t first = 0, std::uintptr_t second = 0);

  const thread::Semaphore& requests() const { return requests_; }

 private:
  void run() override;

  thread::Semaphore requests_{kMaxRequests, 0};
  std::recursive_mutex lock_;  // a listener may register or leave from inside a notice
  Listener* listeners_[kListenerSlots] = {};
};

}  // namespace np::basic
