#pragma once

#include <map>
#include <mutex>

#include "net/core/link.h"
#include "net/remote_operations/end_point.h"
#include "net/remote_operations/session.h"

namespace remop {

// One session over one link to a server, and the stubs of the server's
// well-known objects handed out so far. A lost link is not re-connected: a
// new link needs a new end point.
class ClientEndPoint : public EndPoint {
 public:
  // The stub of the info's well-known instance, made by its factory on first
  // use and kept (also when null) for the life of the end point.
  InterfaceRef getInstance(InterfaceInfo info);

  Session* session() const { return session_.get(); }

 private:
  friend void createClientEndPoint(cstl::RefPtr<ClientEndPoint>&, const mem::PoolRef&, const net::core::LinkRef&);
  ClientEndPoint(const mem::PoolRef& pool, const net::core::LinkRef& link);
  ~ClientEndPoint() override;

  std::map<std::int32_t, InterfaceRef, std::less<>, detail::PoolAllocator<std::pair<const std::int32_t, InterfaceRef>>>
      stubs_;
  std::mutex stubsLock_;
  SessionRef session_;
};

// Null when the pool gives no memory. A link that is not open gives an end
// point whose every call fails with status 3.
void createClientEndPoint(cstl::RefPtr<ClientEndPoint>& out, const mem::PoolRef& pool, const net::core::LinkRef& link);

// The client end point scripts use by default. Not counted: an end point that
// dies while it is the standard one clears it.
void setStandardClientEndPoint(ClientEndPoint* endPoint);
ClientEndPoint* getStandardClientEndPoint();

}  // namespace remop
