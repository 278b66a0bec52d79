#pragma once

#include <cstdint>
#include <memory>

#include "app/ornp/hdl_timer.h"
#include "core/cstl/singleton.h"
#include "core/mem/allocation.h"
#include "online/np/tus/tus_framework.h"

namespace np_ingame {

// Title user storage as the scripts use it: each call becomes a request
// offered to the framework, which reports on the game-event hub when it
// finishes one. Main thread only.
class TusManager : public ornp::HDL_TIMER, public cstl::Singleton<TusManager> {
 public:
  static constexpr std::uint32_t kTimerOrder = 150;
  static constexpr char kPoolName[] = "tus_pool";

  // Requests are placed in requestPool and return to it when released.
  explicit TusManager(mem::PoolRef pool, ornp::HDL_TIMER_COLLECTION* timers = ornp::getTimerCollection(),
                      mem::PoolRef requestPool = mem::getSystemDefaultPool());
  ~TusManager() override;

  // A text that does not fit a request's data area makes no request.
  void startWriteData(const char* text);
  void startReadData();

  void OnTimer(float step) override;

  // Null when it could not be made.
  np::tus::TusFramework* framework() const { return framework_.get(); }
  const mem::PoolRef& pool() const { return pool_; }

 private:
  void offer(np::tus::TusRequest* request);

  std::unique_ptr<np::tus::TusFramework> framework_;
  mem::PoolRef pool_;
  mem::PoolRef requestPool_;
};

}  // namespace np_ingame
