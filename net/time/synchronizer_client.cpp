/*
 * Sends our clock reading as a request and feeds the estimator from the replies. The host echoes
 * the send time, so a reply needs no matching to its request; lastRequestTime_ serves pacing
 * alone. With no link nothing is sent, while networkTime() goes on from the samples already taken.
 */
#include "net/time/synchronizer_client.h"

#include <cstring>

#include "net/core/time_source.h"
#include "net/time/synchronizer_server.h"

namespace net::time {

SynchronizerClient::SynchronizerClient(const core::LinkRef& link, std::uint32_t sampleCount)
    : estimator_(sampleCount) {
  setLink(link);
}

SynchronizerClient::~SynchronizerClient() { setLink({}); }

void SynchronizerClient::setLink(const core::LinkRef& link) {
  if (link_) link_->removePacketsProcessor(this);
  link_ = link;
  // A link that refuses the processor is dropped, so no requests go out where no reply could be
  // heard.
  if (link_ && !link_->addPacketsProcessor(this)) link_.reset();
}

void SynchronizerClient::update(std::uint64_t interval) {
  if (core::timeUs() < lastRequestTime_ + interval) return;
  const std::uint64_t t = core::timeUs();
  if (link_) link_->send(&t, sizeof t);
  lastRequestTime_ = t;
}

std::uint64_t SynchronizerClient::networkTime() { return estimator_.networkTime(core::timeUs()); }

void SynchronizerClient::onPacket(const core::LinkRef&, const void* data, unsigned size) {
  // Read before any other work, which would otherwise lengthen the measured round trip.
  const std::uint64_t receiveTime = core::timeUs();
  if (size != SynchronizerServer::kReplySize) return;
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  std::uint64_t sendTime;
  std::memcpy(&sendTime, bytes, sizeof sendTime);
  std::uint64_t serverTime = 0;
  for (unsigned i = 0; i < 8; ++i) serverTime = serverTime << 8 | bytes[SynchronizerServer::kRequestSize + i];
  estimator_.addSample(sendTime, receiveTime, serverTime);
}

}  // namespace net::time
