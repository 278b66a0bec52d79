#pragma once

#include <cstdint>

#include "core/cstl/ref_object.h"
#include "core/thread/semaphore.h"
#include "core/thread/thread_object.h"
#include "online/common/user.h"
#include "online/np/tus/tus_request.h"

namespace np::tus {

// The service layer of title user storage: a read and a write queue and a
// worker. This platform has no storage service behind it, so its thread is
// never started and every request is refused.
class TusFramework : public thread::ThreadObject {
 public:
  static constexpr std::uint32_t kQueueLimit = 16;
  static constexpr std::uint32_t kQueueSlots = 17;
  // Raised to the system's minimum when a thread is made.
  static constexpr std::uint32_t kStackSize = 1024;

  enum class Access { kRead, kWrite };

  TusFramework();
  ~TusFramework() override;

  // Takes over one reference of the request and answers whether it was queued.
  bool submit(TusRequest* request);
  void update(float step);
  // Where the user's storage lies for the access; false when it has none.
  bool findStorageSlot(const common::User& user, Access access, std::int32_t* slot) const;

 private:
  struct Queue {
    thread::Semaphore queued{kQueueLimit, 0};
    cstl::RefPtr<TusRequest> slots[kQueueSlots];
  };

  void run() override;

  Queue writes_;
  Queue reads_;
  cstl::RefPtr<TusRequest> running_;
};

}  // namespace np::tus
