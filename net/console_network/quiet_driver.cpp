/*
 * Polls the driver's reference count about once a millisecond until one holder is left or the time
 * is up.
 */
#include "net/console_network/quiet_driver.h"

#include <chrono>
#include <thread>

#include "net/core/drivers/socket_tcp.h"

namespace con {

void waitUntilOnlyHolder(const net::core::DriverRef& driver) {
  if (!driver) return;
  auto patience = std::chrono::milliseconds(net::core::drivers::SocketTcpClient::kDefaultConnectTimeoutMs);
  // The caller's own reference is the 1; at that count no sleep is made.
  for (auto end = std::chrono::steady_clock::now() + patience;
       driver->refCount() > 1 && std::chrono::steady_clock::now() < end;)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace con
