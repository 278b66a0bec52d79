#pragma once

#include <cstdint>

#include "net/core/link.h"

// The optional abilities of a driver, each handed out by its as... query.
// Every creating operation gives the new link through `out` (null on failure)
// with one reference for the caller.
namespace net::core {
class Driver;
class IncomingLinksSource;
}  // namespace net::core

namespace net::core::ext {

class BroadcastDriver {
 public:
  virtual void createBroadcastLink(LinkRef& out) = 0;
  virtual ~BroadcastDriver() = default;
};

class IPv4Driver {
 public:
  // Address and port in host byte order.
  virtual void createLink(LinkRef& out, std::uint32_t address, std::uint16_t port) = 0;
  static constexpr std::uint32_t kNoAddress = 0xFFFFFFFFu;

  // kNoAddress (-1) on failure.
  virtual std::uint32_t getLocalAddress(const LinkRef& link) = 0;
  virtual ~IPv4Driver() = default;
};

class StringAddressableDriver {
 public:
  virtual void createLinkByName(LinkRef& out, const char* address) = 0;
  virtual ~StringAddressableDriver() = default;
};

class LinksEmittingDriver {
 public:
  virtual IncomingLinksSource* getIncomingLinksSource() = 0;
  virtual ~LinksEmittingDriver() = default;
};

// A driver stacked on another: maps its own links to the inner driver's.
class WrappingDriver {
 public:
  virtual void wrapLink(LinkRef& out, const LinkRef& inner) = 0;
  virtual void unwrapLink(LinkRef& out, const LinkRef& outer) = 0;
  virtual Driver* getWrappedDriver() = 0;
  virtual ~WrappingDriver() = default;
};

}  // namespace net::core::ext
