// The server connection's primitives and compressed link beside their peers:
// Salsa20 beside libsodium, SHA-512 beside OpenSSL, Whirlpool beside
// OpenSSL's legacy provider, and the compressed link's 200-byte packet
// beside plain deflate with a sync flush and inflate at the same settings.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/provider.h>
#include <sodium.h>
#include <zlib.h>

#include <random>
#include <vector>

#include "core/mem/allocation.h"
#include "net/core/drivers/local.h"
#include "net/core/drivers/zlib_stream.h"
#include "net/core/processors.h"
#include "net/crypto/salsa_cypher.h"
#include "net/crypto/sha512.h"
#include "net/crypto/whirlpool.h"

namespace {

// This is 1024 Salsa20 blocks of 64 bytes, a whole number, which the libsodium benchmark's block
// counter depends on.
constexpr std::size_t kBulk = 64 * 1024;
constexpr unsigned kPacket = 200;

std::vector<std::uint8_t> randomBytes(std::size_t size) {
  // A fixed seed, so both sides of each comparison work on the same bytes.
  std::mt19937 random(7);
  std::vector<std::uint8_t> b(size);
  for (auto& x : b) x = static_cast<std::uint8_t>(random());
  return b;
}

// Game-like packets: a few changing numbers among repeated field layouts.
std::vector<std::uint8_t> packetLike(unsigned i) {
  std::vector<std::uint8_t> p(kPacket);
  // Every 16th byte, 13 of the 200, moves with the packet number; the rest are the same in every
  // packet. In packet 5, byte 16 is 21 and byte 17 is 3.
  for (unsigned j = 0; j < kPacket; ++j) p[j] = static_cast<std::uint8_t>(j % 16 == 0 ? i + j : j % 7);
  return p;
}

void Salsa20Ours(benchmark::State& state) {
  const std::uint8_t key[crypto::SalsaCypher::kKeyMaterialSize] = {1, 2, 3};
  // Made once, outside the loop, so setting up the key is not timed.
  crypto::SalsaCypher cypher(key);
  auto in = randomBytes(kBulk);
  std::vector<std::uint8_t> out(kBulk);
  for (auto _ : state) {
    // The output is named first, then the input is fed, and end() closes the message; each pass
    // goes through all three.
    cypher.begin(out.data(), kBulk);
    cypher.update(in.data(), kBulk);
    benchmark::DoNotOptimize(cypher.end());
  }
  state.SetBytesProcessed(state.iterations() * kBulk);
}
BENCHMARK(Salsa20Ours);

void Salsa20Libsodium(benchmark::State& state) {
  if (sodium_init() < 0) return state.SkipWithError("libsodium did not start");
  const std::uint8_t key[32] = {1, 2, 3}, nonce[8] = {};
  auto in = randomBytes(kBulk);
  std::vector<std::uint8_t> out(kBulk);
  std::uint64_t block = 0;
  for (auto _ : state) {
    crypto_stream_salsa20_xor_ic(out.data(), in.data(), kBulk, nonce, block, key);
    // Moves on by the 1024 blocks just used, so the next call continues the key stream instead of
    // repeating it.
    block += kBulk / 64;
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * kBulk);
}
BENCHMARK(Salsa20Libsodium);

// Digest is a type with a static digest(input, size, output). Both digests used here are 512 bits
// long, which fills the 64 bytes of out.
template <typename Digest>
void DigestOurs(benchmark::State& state) {
  auto in = randomBytes(kBulk);
  std::uint8_t out[64];
  for (auto _ : state) benchmark::DoNotOptimize(Digest::digest(in.data(), kBulk, out));
  state.SetBytesProcessed(state.iterations() * kBulk);
}
BENCHMARK(DigestOurs<crypto::Sha512>)->Name("Sha512Ours");
BENCHMARK(DigestOurs<crypto::Whirlpool>)->Name("WhirlpoolOurs");

void DigestOpenSsl(benchmark::State& state, const char* name) {
  OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(nullptr, "legacy");
  // Loading a provider by hand stops OpenSSL from loading the default one by itself, so it is
  // loaded here too; SHA512 comes from it and Whirlpool from legacy.
  OSSL_PROVIDER* base = OSSL_PROVIDER_load(nullptr, "default");
  // Fetched once before the loop, so the lookup by name is not part of the measured time.
  EVP_MD* md = EVP_MD_fetch(nullptr, name, nullptr);
  if (!md) return state.SkipWithError("OpenSSL has no such digest");
  auto in = randomBytes(kBulk);
  std::uint8_t out[64];
  unsigned size = 0;
  for (auto _ : state) benchmark::DoNotOptimize(EVP_Digest(in.data(), kBulk, out, &size, md, nullptr));
  state.SetBytesProcessed(state.iterations() * kBulk);
  EVP_MD_free(md);
  OSSL_PROVIDER_unload(base);
  OSSL_PROVIDER_unload(legacy);
}
BENCHMARK_CAPTURE(DigestOpenSsl, Sha512OpenSsl, "SHA512")->Name("Sha512OpenSsl");
BENCHMARK_CAPTURE(DigestOpenSsl, WhirlpoolOpenSslLegacy, "WHIRLPOOL")->Name("WhirlpoolOpenSslLegacy");

class Sink : public net::core::IncomingPacketsProcessor {
 public:
  // Adds up sizes without looking at the bytes; the benchmark uses the total to check delivery,
  // not content.
  void onPacket(const net::core::LinkRef&, const void*, unsigned size) override { received += size; }
  std::uint64_t received = 0;
};

// One packet through the layer on one end and back out of the layer on the other.
void CompressedLinkPacket(benchmark::State& state) {
  using namespace net::core;
  auto pool = mem::getSystemDefaultPool();
  cstl::RefPtr<drivers::Local> local;
  drivers::Local::create(local, 1, 65536, pool);
  LinkRef end1, end0;
  local->createPair(end1, end0);
  // Each end of the local pair gets its own compressing layer, so a packet is compressed on end1
  // and unpacked on end0.
  LinkRef sender = drivers::LightweightZlibStream::create(end1, pool);
  LinkRef receiver = drivers::LightweightZlibStream::create(end0, pool);
  Sink sink;
  receiver->addPacketsProcessor(&sink);
  unsigned i = 0;
  for (auto _ : state) {
    // Building the packet is timed, but PlainZlibPacket does the same, so both sides carry that
    // cost.
    auto packet = packetLike(i++);
    sender->send(packet.data(), kPacket);
  }
  // Nothing waits for delivery, so every packet must have arrived by the time the loop ends.
  if (sink.received != std::uint64_t(state.iterations()) * kPacket) state.SkipWithError("packets lost");
  // The sink is destroyed before the receiver, being declared later, so it must be taken off
  // first.
  receiver->removePacketsProcessor(&sink);
}
BENCHMARK(CompressedLinkPacket);

void PlainZlibPacket(benchmark::State& state) {
  z_stream d{}, f{};
  // Both streams live through the whole loop, so later packets can be coded as matches against
  // earlier ones within the 32 KiB window.
  deflateInit2(&d, 9, Z_DEFLATED, 15, 9, Z_DEFAULT_STRATEGY);
  inflateInit2(&f, 15);
  static const std::uint8_t kTail[4] = {0, 0, 0xFF, 0xFF};
  std::vector<std::uint8_t> wire(32768), out(32768);
  unsigned i = 0;
  for (auto _ : state) {
    auto packet = packetLike(i++);
    d.next_in = packet.data();
    d.avail_in = kPacket;
    d.next_out = wire.data();
    d.avail_out = 32768;
    deflate(&d, Z_SYNC_FLUSH);
    f.next_in = wire.data();
    // A sync flush ends with the bytes 00 00 FF FF. They are left out here and fed from kTail
    // below, as on a link that does not send them: of 60 bytes made, 56 go in first and then the
    // 4.
    f.avail_in = 32768 - d.avail_out - 4;
    f.next_out = out.data();
    f.avail_out = 32768;
    inflate(&f, Z_NO_FLUSH);
    f.next_in = const_cast<std::uint8_t*>(kTail);
    f.avail_in = 4;
    // Carries on from where the first call left next_out, so both calls fill one output.
    inflate(&f, Z_NO_FLUSH);
    benchmark::DoNotOptimize(f.avail_out);
  }
  deflateEnd(&d);
  inflateEnd(&f);
}
BENCHMARK(PlainZlibPacket);

}  // namespace
