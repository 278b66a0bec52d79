#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <vector>

#include "core/mem/allocation.h"
#include "net/core/drivers/local.h"
#include "net/remote_operations/end_point.h"
#include "net/remote_operations/session.h"
#include "net/remote_operations/tests/tally_interface.h"
#include "net/tests/net_test_support.h"

namespace remoptest {

using Bytes = std::vector<std::uint8_t>;
using remop::InterfaceRef;

// A session on one end of a loopback pair; the test speaks for the peer on
// the other end with raw packets and sees what the session sends.
struct SessionFixture : testing::Test {
  static constexpr std::int32_t kTallyKey = 0x1000;  // instance id 16

  void SetUp() override {
    net::core::drivers::Local::create(local, 2, 16384, pool);
    ASSERT_TRUE(local);
    local->createPair(peerLink, sessionLink);
    peerLink->addPacketsProcessor(&peer);
    endPoint = new (MEM_NEW_IN(pool)) remop::EndPoint(pool);
    endPoint->registerStubFactory(0, kTallyType, TallyStub::factory);
    session = remop::Session::create(sessionLink, endPoint.get());
    ASSERT_TRUE(session);
  }

  void TearDown() override {
    tally.kept.reset();
    peerLink->removePacketsProcessor(&peer);
    session->close("test over");
    session.reset();
    endPoint.reset();
  }

  // Each packet in a block of its own size, so a read past it is caught.
  void fromPeer(const Bytes& packet) {
    std::vector<std::uint8_t> exact(packet);
    peerLink->send(exact.data(), static_cast<unsigned>(exact.size()));
  }

  // A stub of the peer's object `key`, outside the session's tables.
  InterfaceRef stubFor(std::int32_t key) { return new (MEM_NEW_IN(pool)) TallyStub(session.get(), key); }

  mem::PoolRef pool = mem::getSystemDefaultPool();
  cstl::RefPtr<net::core::drivers::Local> local;
  net::core::LinkRef peerLink, sessionLink;
  nettest::Recorder peer;
  Tally tally{kTallyKey};
  cstl::RefPtr<remop::EndPoint> endPoint;
  remop::SessionRef session;
};

}  // namespace remoptest
