/*
 * Turns announced links into sessions and owns the list of them. The factory builds the end point,
 * whose constructor registers it with the driver's link source; from then on each announcement
 * prunes the list, checks the bound and adds a session. The destructor unregisters, then closes
 * what is left.
 */
#include "net/remote_operations/server_end_point.h"

#include <new>

#include "core/log/log_sink.h"
#include "core/mem/allocation.h"
#include "net/core/ext/driver_interfaces.h"

namespace remop {

void createServerEndPoint(cstl::RefPtr<ServerEndPoint>& out, const mem::PoolRef& pool,
                          const net::core::DriverRef& driver, std::uint32_t maxSessions) {
  out.reset();
  auto* endPoint = new (MEM_NEW_IN(pool)) ServerEndPoint(pool, driver, maxSessions);
  if (!endPoint) return;
  cstl::RefPtr<ServerEndPoint> made(endPoint);
  // The constructor can only report failure by leaving source_ null; `made` then drops its
  // reference instead of handing it out.
  if (made->source_) out = std::move(made);
}

ServerEndPoint::ServerEndPoint(const mem::PoolRef& pool, const net::core::DriverRef& driver,
                               std::uint32_t maxSessions)
    : EndPoint(pool),
      driver_(driver),
      sessions_(detail::PoolAllocator<SessionRef>(pool)),
      maxSessions_(maxSessions) {
  net::core::ext::LinksEmittingDriver* emitting = driver_ ? driver_->asLinksEmittingDriver() : nullptr;
  net::core::IncomingLinksSource* source = emitting ? emitting->getIncomingLinksSource() : nullptr;
  if (!source) {
    vel::logSinkf(vel::MSG_ERROR, "net", "remote operations: a server end point needs a driver that announces links");
    return;
  }
  if (source->addLinksProcessor(this)) source_ = source;
}

ServerEndPoint::~ServerEndPoint() {
  if (source_) source_->removeLinksProcessor(this);
  // Closed explicitly, because a session that others still reference would stay open if the list
  // merely dropped it.
  for (const SessionRef& session : sessions_) session->close("server end point death");
  sessions_.clear();
}

void ServerEndPoint::onIncomingLink(net::core::IncomingLinksSource*, net::core::LinkRef& link) {
  // Pruned before the count, so closed sessions take no slot: with a bound of 64 and one of 64
  // sessions closed, 63 remain and the link is accepted.
  sessions_.remove_if([](const SessionRef& session) { return session->isClosed(); });
  if (sessions_.size() >= maxSessions_) {
    vel::logSinkf(vel::MSG_WARNING, "net", "remote operations: %u sessions open, a further link is refused",
                  maxSessions_);
    return;
  }
  SessionRef session = Session::create(link, this);
  if (session) sessions_.push_front(std::move(session));
}

}  // namespace remop
