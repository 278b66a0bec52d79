// Reliable ordered delivery over loopback UDP with 10 % of the datagrams
// lost, in 64-byte messages a second. Ours: the slave link of
// SlaveReliableDelivery (rings of 1200 bytes, the game's, and 16 KiB) over
// ReliableContent over the test layer that drops, over two polled UDP
// drivers on 127.0.0.1; both ends send a master packet every 1 ms, and the
// sender keeps at most half a ring unacknowledged. Beside it ENet: two hosts
// on 127.0.0.1, one reliable channel, the same share of received datagrams
// dropped by the hosts' intercept callbacks from the same seed, and as many
// messages in flight beyond what the receiver has counted as our half ring
// holds. Each run ends after a count of messages or a time, whichever comes
// first; a message out of order, or a closed link, is an error. No master
// packet outgrows the UDP driver's 8192-byte datagrams.
#include <benchmark/benchmark.h>
#include <enet/enet.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <random>

#include "core/mem/allocation.h"
#include "net/core/drivers/reliable_content.h"
#include "net/core/drivers/slave_reliable_delivery.h"
#include "net/core/drivers/udp.h"
#include "net/tests/lossy_driver.h"

namespace {

using namespace net::core;
using Clock = std::chrono::steady_clock;

constexpr unsigned kMessage = 64;
constexpr std::uint32_t kSeed = 7;
constexpr std::uint32_t kDropPercent = 10;
constexpr std::uint64_t kMessagesPerRun = 20000;
constexpr auto kRunLimit = std::chrono::seconds(2);
constexpr auto kTick = std::chrono::milliseconds(1);

// Stream bytes a master packet may carry and still fit one datagram the UDP
// driver takes, behind the content check and the master packet's header.
constexpr std::uint32_t kStreamPerDatagram = drivers::Win32Udp::kReceiveSize - 4 - 4 - 5 - 4;

// Unacknowledged stream bytes the sender keeps at most.
std::uint32_t streamWindow(std::uint32_t ring) { return ring / 2 < kStreamPerDatagram ? ring / 2 : kStreamPerDatagram; }

// A varint length of one byte goes in front of every message in the stream.
std::uint64_t window(std::uint32_t ring) { return streamWindow(ring) / (kMessage + 1); }

void stamp(std::uint8_t* message, std::uint64_t sequence) {
  std::memset(message, 0x5A, kMessage);
  std::memcpy(message, &sequence, sizeof sequence);
}

// Counts the messages that arrive in order; one out of order is an error.
struct Counter : IncomingPacketsProcessor {
  void onPacket(const LinkRef&, const void* data, unsigned size) override {
    std::uint64_t sequence;
    std::memcpy(&sequence, data, sizeof sequence);
    if (size != kMessage || sequence != received) wrong = true;
    ++received;
  }
  std::uint64_t received = 0;
  bool wrong = false;
};

struct OurEnd {
  OurEnd(std::uint32_t seedIndex) {
    const mem::PoolRef pool = mem::getSystemDefaultPool();
    udp = drivers::Win32Udp::create(false, 2, 0, 1, pool, sockets::kLoopbackAddress);
    nettest::LossySettings loss;
    loss.seed = kSeed + seedIndex;
    loss.dropPercent = kDropPercent;
    if (udp) lossy = nettest::LossyDriver::create(udp.get(), 2, loss, pool);
    if (lossy) checked = drivers::ReliableContent::create(lossy.get(), 2, pool);
  }
  void connect(std::uint16_t peerPort, std::uint32_t ring) {
    const mem::PoolRef pool = mem::getSystemDefaultPool();
    checked->asIPv4Driver()->createLink(link, sockets::kLoopbackAddress, peerPort);
    if (!link) return;
    shared = new (MEM_NEW_IN(pool)) drivers::SlaveReliableDelivery(ring, 0, pool);
    // The slave's processor goes on first, as the factory does it.
    slave = detail::GenericLightweight::make<drivers::SlaveReliableDelivery::SlaveLink>(pool, link, shared.get(), pool);
    master = detail::GenericLightweight::make<drivers::SlaveReliableDelivery::MasterLink>(pool, link, shared.get(), pool);
  }
  bool ok() const { return master && slave && shared->ok(); }

  cstl::RefPtr<drivers::Win32Udp> udp;
  cstl::RefPtr<nettest::LossyDriver> lossy;
  cstl::RefPtr<drivers::ReliableContent> checked;
  LinkRef link;
  cstl::RefPtr<drivers::SlaveReliableDelivery> shared;
  LinkRef master, slave;
};

void BM_OurReliableDelivery(benchmark::State& state) {
  const auto ring = static_cast<std::uint32_t>(state.range(0));
  std::uint64_t total = 0;
  for (auto _ : state) {
    OurEnd sender(0), receiver(1);
    if (!sender.checked || !receiver.checked) return state.SkipWithError("no UDP drivers");
    sender.connect(receiver.udp->localPort(), ring);
    receiver.connect(sender.udp->localPort(), ring);
    if (!sender.ok() || !receiver.ok()) return state.SkipWithError("no reliable delivery");
    Counter counter;
    receiver.slave->addPacketsProcessor(&counter);
    std::uint8_t message[kMessage];
    std::uint64_t sent = 0;
    const auto start = Clock::now();
    auto tick = start;
    while (counter.received < kMessagesPerRun && Clock::now() - start < kRunLimit) {
      while (sender.shared->used() + kMessage + 1 <= streamWindow(ring)) {
        stamp(message, sent++);
        sender.slave->send(message, kMessage);
      }
      if (Clock::now() >= tick) {
        sender.master->send(nullptr, 0);
        receiver.master->send(nullptr, 0);
        tick += kTick;
      }
      sender.udp->poll();
      receiver.udp->poll();
    }
    receiver.slave->removePacketsProcessor(&counter);
    if (counter.wrong) return state.SkipWithError("a message arrived out of order");
    if (sender.link->getState() != LINK_OPEN) return state.SkipWithError("the link closed");
    total += counter.received;
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(total));
}
BENCHMARK(BM_OurReliableDelivery)->Arg(1200)->Arg(16384)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

// ENet hosts carry no user pointer: the two hosts' generators by host.
struct EnetLoss {
  ENetHost* host;
  std::mt19937 random;
};
EnetLoss enetLoss[2];

int ENET_CALLBACK dropSome(ENetHost* host, ENetEvent*) {
  EnetLoss& loss = enetLoss[0].host == host ? enetLoss[0] : enetLoss[1];
  return loss.random() % 100 < kDropPercent ? 1 : 0;
}

void BM_EnetReliableChannel(benchmark::State& state) {
  const std::uint64_t inFlight = window(static_cast<std::uint32_t>(state.range(0)));
  if (enet_initialize() != 0) return state.SkipWithError("no ENet");
  std::uint64_t total = 0;
  for (auto _ : state) {
    ENetAddress address{};
    enet_address_set_host_ip(&address, "127.0.0.1");
    address.port = 0;
    ENetHost* server = enet_host_create(&address, 1, 1, 0, 0);
    ENetHost* client = enet_host_create(nullptr, 1, 1, 0, 0);
    if (!server || !client) return state.SkipWithError("no ENet hosts");
    enetLoss[0] = {client, std::mt19937(kSeed)};
    enetLoss[1] = {server, std::mt19937(kSeed + 1)};
    server->intercept = dropSome;
    client->intercept = dropSome;
    ENetAddress to{};
    enet_address_set_host_ip(&to, "127.0.0.1");
    to.port = server->address.port;
    ENetPeer* peer = enet_host_connect(client, &to, 1, 0);
    std::uint64_t sent = 0, received = 0;
    bool connected = false, wrong = false, broken = false;
    std::uint8_t message[kMessage];
    const auto start = Clock::now();
    while (received < kMessagesPerRun && Clock::now() - start < kRunLimit && !broken) {
      while (connected && sent - received < inFlight) {
        stamp(message, sent++);
        enet_peer_send(peer, 0, enet_packet_create(message, kMessage, ENET_PACKET_FLAG_RELIABLE));
      }
      ENetEvent event;
      while (enet_host_service(client, &event, 0) > 0) {
        if (event.type == ENET_EVENT_TYPE_CONNECT) connected = true;
        if (event.type == ENET_EVENT_TYPE_DISCONNECT) broken = true;
        if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
      }
      while (enet_host_service(server, &event, 0) > 0) {
        if (event.type == ENET_EVENT_TYPE_DISCONNECT) broken = true;
        if (event.type != ENET_EVENT_TYPE_RECEIVE) continue;
        std::uint64_t sequence;
        std::memcpy(&sequence, event.packet->data, sizeof sequence);
        if (event.packet->dataLength != kMessage || sequence != received) wrong = true;
        ++received;
        enet_packet_destroy(event.packet);
      }
    }
    enet_host_destroy(client);
    enet_host_destroy(server);
    if (wrong) return state.SkipWithError("a message arrived out of order");
    if (broken) return state.SkipWithError("the connection broke");
    total += received;
  }
  enet_deinitialize();
  state.SetItemsProcessed(static_cast<std::int64_t>(total));
}
BENCHMARK(BM_EnetReliableChannel)->Arg(1200)->Arg(16384)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
