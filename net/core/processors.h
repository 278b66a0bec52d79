#pragma once

#include <cstdint>

#include "net/core/link.h"

namespace net::core {

class IncomingLinksSource;

// Receives the packets and state changes of the links it is registered on.
class IncomingPacketsProcessor {
 public:
  virtual ~IncomingPacketsProcessor() = default;
  // `data` is valid only during the call.
  virtual void onPacket(const LinkRef& link, const void* data, unsigned size) = 0;
  virtual void onLinkStateChanged(const LinkRef&) {}
};

// Offered each new incoming link: keeping a copy of the reference accepts it,
// doing nothing refuses it.
class IncomingLinksProcessor {
 public:
  virtual ~IncomingLinksProcessor() = default;
  virtual void onIncomingLink(IncomingLinksSource* source, LinkRef& link) = 0;
};

// Announces incoming links to its links processors.
class IncomingLinksSource {
 public:
  explicit IncomingLinksSource(std::int32_t mode) : mode_(mode) {}
  // Accepts pending links now, for sources without a thread.
  virtual void pollIncomingLinks() = 0;
  // False when the source already has as many processors as it can hold.
  virtual bool addLinksProcessor(IncomingLinksProcessor* processor) = 0;
  virtual void removeLinksProcessor(IncomingLinksProcessor* processor) = 0;
  virtual ~IncomingLinksSource() = default;

  // Fixed at construction; wrappers copy their inner source's. The core gives it no meaning.
  std::int32_t mode() const { return mode_; }

 private:
  std::int32_t mode_;
};

}  // namespace net::core
