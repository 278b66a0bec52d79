#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "net/core/link.h"
#include "net/core/processors.h"

namespace net::time {

// Answers the clock requests of the links it is given with the host's clock.
//
// Request, 8 bytes: the client's send time in the client's own byte order.
// Reply, 16 bytes: the request's 8 bytes untouched, then this clock in
// microseconds, big-endian.
class SynchronizerServer : public core::IncomingPacketsProcessor {
 public:
  static constexpr unsigned kRequestSize = 8;
  static constexpr unsigned kReplySize = 16;

  explicit SynchronizerServer(std::uint32_t capacity);
  // Unregisters from every link still held.
  ~SynchronizerServer() override;

  // False, and the link not added, when the table is full or the link takes
  // no further processor.
  bool addLink(const core::LinkRef& link);
  void removeLink(const core::LinkRef& link);
  void removeAllLinks();

  void onPacket(const core::LinkRef& link, const void* data, unsigned size) override;

  std::uint32_t capacity() const { return capacity_; }

 private:
  std::unique_ptr<core::LinkRef[]> links_;
  std::uint32_t capacity_;
  std::recursive_mutex lock_;
};

}  // namespace net::time
