#pragma once

#include <cstdint>

#include "core/cstl/ref_object.h"
#include "core/mem/pool.h"
#include "net/core/link.h"

namespace net::core {

namespace ext {
class BroadcastDriver;
class StringAddressableDriver;
class IPv4Driver;
class LinksEmittingDriver;
class WrappingDriver;
}  // namespace ext

// What the links of a driver guarantee.
inline constexpr std::uint32_t CAP_BOUNDARIES = 0x01;  // packets arrive as sent, never merged or split
inline constexpr std::uint32_t CAP_INTACT = 0x02;      // content unaltered
inline constexpr std::uint32_t CAP_ORDERED = 0x04;     // in the order sent
inline constexpr std::uint32_t CAP_LOSSLESS = 0x08;    // none lost
inline constexpr std::uint32_t CAP_POLLED = 0x10;      // handed over from poll, on the polling thread

// A driver owns links and sends packets to them. It lives in the pool its
// factory was given and goes back there with its last reference.
class Driver : public cstl::RefObject {
 public:
  Driver(std::uint32_t capabilities, const mem::PoolRef& pool) : pool_(pool), capabilities_(capabilities) {}

  // Destroys the driver and returns its storage to its pool.
  void deleteThis() override;

  virtual void poll() = 0;
  // One packet to every link of the list; all of them belong to this driver.
  virtual void send(LinkList* targets, const Fragment* packet) = 0;

  virtual ext::BroadcastDriver* asBroadcastDriver() { return nullptr; }
  virtual ext::StringAddressableDriver* asStringAddressableDriver() { return nullptr; }
  virtual ext::IPv4Driver* asIPv4Driver() { return nullptr; }
  virtual ext::LinksEmittingDriver* asLinksEmittingDriver() { return nullptr; }
  virtual ext::WrappingDriver* asWrappingDriver() { return nullptr; }

  std::uint32_t capabilities() const { return capabilities_; }
  const mem::PoolRef& pool() const { return pool_; }

 private:
  mem::PoolRef pool_;
  std::uint32_t capabilities_;
};

using DriverRef = cstl::RefPtr<Driver>;

}  // namespace net::core
