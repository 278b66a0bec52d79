#include "online/np_ingame/tus_manager.h"

#include <cstring>
#include <new>
#include <utility>

#include "core/log/log_sink.h"
#include "online/np/manager/manager.h"
#include "online/np_ingame/tus_requests.h"

namespace np_ingame {

namespace {

constexpr char kLogChannel[] = "TitleUserStorage";

}  // namespace

TusManager::TusManager(mem::PoolRef pool, ornp::HDL_TIMER_COLLECTION* timers, mem::PoolRef requestPool)
    : ornp::HDL_TIMER(kTimerOrder, timers),
      framework_(new (std::nothrow) np::tus::TusFramework),
      pool_(std::move(pool)),
      requestPool_(std::move(requestPool)) {}

TusManager::~TusManager() = default;

void TusManager::startWriteData(const char* text) {
  if (!text) text = "";
  if (std::strlen(text) >= np::tus::TusRequest::kDataSize) {
    vel::logSinkf(vel::MSG_WARNING, kLogChannel, "a text of %zu bytes does not fit the %zu-byte storage; not written",
                  std::strlen(text), np::tus::TusRequest::kDataSize - 1);
    return;
  }
  offer(WriteRequest::create(requestPool_, np::manager::Manager::currentUser(), text));
}

void TusManager::startReadData() { offer(ReadRequest::create(requestPool_, np::manager::Manager::currentUser())); }

// One reference for this call, one for the framework, which lets go of it
// whether it takes the request or not.
void TusManager::offer(np::tus::TusRequest* request) {
  if (!request) return;
  request->addRef();
  if (framework_) {
    request->addRef();
    framework_->submit(request);
  }
  request->release();
}

void TusManager::OnTimer(float step) {
  if (framework_) framework_->update(step);
}

}  // namespace np_ingame
