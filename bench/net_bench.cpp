// One 64-byte packet through a channel signature over a loopback pair and
// received, beside the same packet through a socketpair(AF_UNIX,
// SOCK_SEQPACKET) send and receive. "mallocs/packet" counts malloc calls
// made during the timed loop of our side.
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

#include "core/mem/allocation.h"
#include "net/core/drivers/lightweight_signature.h"
#include "net/core/drivers/local.h"
#include "malloc_counter.h"

namespace {

using namespace net::core;

constexpr unsigned kPacket = 64;

// Counts bytes rather than calls, so a packet that arrives cut short shows in the total as well as
// one that never arrives. The callback allocates nothing, so the sink adds nothing to the malloc
// count.
class Sink : public IncomingPacketsProcessor {
 public:
  void onPacket(const LinkRef&, const void* data, unsigned size) override {
    benchmark::DoNotOptimize(data);
    bytes += size;
  }
  std::uint64_t bytes = 0;
};

void BM_LightweightSignatureOverLocal(benchmark::State& state) {
  cstl::RefPtr<drivers::Local> local;
  drivers::Local::create(local, 2, 16384, mem::getSystemDefaultPool());
  LinkRef end1, end0;
  local->createPair(end1, end0);
  LinkRef out = drivers::LightweightSignature::create(end1, "gameData", mem::getSystemDefaultPool());
  LinkRef in = drivers::LightweightSignature::create(end0, "gameData", mem::getSystemDefaultPool());
  Sink sink;
  in->addPacketsProcessor(&sink);
  unsigned char packet[kPacket] = {};
  // Read after both signatures and the sink are in place, so the allocations of building them stay
  // out of the difference.
  std::uint64_t before = memtest::mallocCount();
  for (auto _ : state) out->send(packet, kPacket);
  std::uint64_t mallocs = memtest::mallocCount() - before;
  // Checked straight after the loop with no waiting, so the run passes only if the packets have
  // reached the sink by then: 1000 iterations must give 64000 bytes.
  if (sink.bytes != std::uint64_t{kPacket} * state.iterations()) state.SkipWithError("packets lost");
  state.counters["mallocs/packet"] = static_cast<double>(mallocs) / static_cast<double>(state.iterations());
  // The sink is declared after the channel and so destroyed before it; it has to be unregistered
  // while it still exists.
  in->removePacketsProcessor(&sink);
}
BENCHMARK(BM_LightweightSignatureOverLocal);

void BM_SocketpairSeqpacket(benchmark::State& state) {
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds) != 0) {
    state.SkipWithError("socketpair failed");
    return;
  }
  unsigned char packet[kPacket] = {}, received[kPacket];
  for (auto _ : state) {
    // SOCK_SEQPACKET keeps message boundaries, so one recv takes one whole packet and any other
    // count is a failure. MSG_NOSIGNAL turns a closed peer into an error return instead of
    // SIGPIPE.
    if (send(fds[0], packet, kPacket, MSG_NOSIGNAL) != ssize_t{kPacket} ||
        recv(fds[1], received, kPacket, 0) != ssize_t{kPacket}) {
      // Leaves the loop rather than the function, so that both descriptors are still closed below.
      state.SkipWithError("send or receive failed");
      break;
    }
    benchmark::DoNotOptimize(received);
  }
  close(fds[0]);
  close(fds[1]);
}
BENCHMARK(BM_SocketpairSeqpacket);

}  // namespace
