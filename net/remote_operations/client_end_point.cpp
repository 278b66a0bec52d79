/*
 * Opens a session over a link and shares one stub per instance key among its callers, with an
 * atomic pointer to a default end point beside it. Destruction clears that pointer if it is its
 * own, closes the session, drops the stubs and lastly releases the session.
 */
#include "net/remote_operations/client_end_point.h"

#include <atomic>
#include <new>

#include "core/mem/allocation.h"

namespace remop {

namespace {
std::atomic<ClientEndPoint*> standardClientEndPoint{nullptr};
}

void setStandardClientEndPoint(ClientEndPoint* endPoint) {
  standardClientEndPoint.store(endPoint, std::memory_order_release);
}

ClientEndPoint* getStandardClientEndPoint() { return standardClientEndPoint.load(std::memory_order_acquire); }

void createClientEndPoint(cstl::RefPtr<ClientEndPoint>& out, const mem::PoolRef& pool,
                          const net::core::LinkRef& link) {
  out.reset();
  auto* endPoint = new (MEM_NEW_IN(pool)) ClientEndPoint(pool, link);
  if (!endPoint) return;
  // Holding a reference before the test means that an end point without a session is destroyed on
  // return, with out left null.
  cstl::RefPtr<ClientEndPoint> made(endPoint);
  if (made->session_) out = std::move(made);
}

ClientEndPoint::ClientEndPoint(const mem::PoolRef& pool, const net::core::LinkRef& link)
    : EndPoint(pool),
      stubs_(detail::PoolAllocator<decltype(stubs_)::value_type>(pool)),
      session_(Session::create(link, this)) {}

ClientEndPoint::~ClientEndPoint() {
  ClientEndPoint* self = this;
  standardClientEndPoint.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
  if (session_) session_->close("endpoint death");
  {
    std::lock_guard guard(stubsLock_);
    stubs_.clear();
  }
  session_.reset();
}

InterfaceRef ClientEndPoint::getInstance(InterfaceInfo info) {
  InterfaceInfoRecord record{};
  info(record);
  // Held while the factory runs, so two threads cannot both build a stub for one key. The mutex is
  // not recursive: a factory must not call getInstance on this end point.
  std::lock_guard guard(stubsLock_);
  auto it = stubs_.find(record.instanceKey);
  if (it != stubs_.end()) return it->second;
  InterfaceBase* stub = record.factory ? record.factory(session_.get(), poolRef(), record.instanceKey) : nullptr;
  return stubs_.emplace(record.instanceKey, InterfaceRef(stub)).first->second;
}

}  // namespace remop
