/*
 * Checks the Salsa20 cypher against published vectors, against libsodium and against itself when
 * one stream is cut into pieces. Each run goes the same way: begin names the output, update feeds
 * input, end returns the byte count. The helpers lay the 32 key bytes before the 8 nonce bytes and
 * obtain raw keystream by enciphering zeros.
 */
#include "net/crypto/salsa_cypher.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <cstring>
#include <random>
#include <vector>

#include "net/crypto/tests/test_hex.h"

namespace crypto {
namespace {

using test::fromHex;
using test::toHex;

struct KeyMaterial {
  std::uint8_t bytes[SalsaCypher::kKeyMaterialSize] = {};
};

// The key must hold at least 32 bytes and the nonce at least 8, because both copies read that many
// without looking at the vector sizes.
KeyMaterial keyMaterial(const std::vector<std::uint8_t>& key, const std::vector<std::uint8_t>& nonce) {
  KeyMaterial m;
  std::memcpy(m.bytes, key.data(), 32);
  std::memcpy(m.bytes + 32, nonce.data(), 8);
  return m;
}

// Salsa20 XORs its keystream into the input, so zeros come out as the keystream itself.
std::vector<std::uint8_t> keystream(SalsaCypher& cypher, std::size_t size) {
  std::vector<std::uint8_t> zeros(size), out(size);
  cypher.begin(out.data(), static_cast<unsigned>(size));
  cypher.update(zeros.data(), static_cast<unsigned>(size));
  EXPECT_EQ(cypher.end(), size);
  return out;
}

// eSTREAM's 256-bit Salsa20/20 vectors: the first 64 keystream bytes.
struct Vector {
  const char* key;
  const char* nonce;
  const char* stream;
};

class SalsaVectorTest : public testing::TestWithParam<Vector> {};

TEST_P(SalsaVectorTest, ReproducesPublishedKeystream) {
  // The key material is a temporary that dies with this statement, so the constructor must take
  // what it needs before it returns.
  SalsaCypher cypher(keyMaterial(fromHex(GetParam().key), fromHex(GetParam().nonce)).bytes);
  auto stream = keystream(cypher, 64);
  EXPECT_EQ(toHex(stream.data(), stream.size()), GetParam().stream);
}

INSTANTIATE_TEST_SUITE_P(
    Estream, SalsaVectorTest,
    testing::Values(
        Vector{"8000000000000000000000000000000000000000000000000000000000000000", "0000000000000000",
               "E3BE8FDD8BECA2E3EA8EF9475B29A6E7003951E1097A5C38D23B7A5FAD9F6844"
               "B22C97559E2723C7CBBD3FE4FC8D9A0744652A83E72A9C461876AF4D7EF1A117"},
        Vector{"0053A6F94C9FF24598EB3E91E4378ADD3083D6297CCF2275C81B6EC11467BA0D", "0D74DB42A91077DE",
               "F5FAD53F79F9DF58C4AEA0D0ED9A9601F278112CA7180D565B420A48019670EA"
               "F24CE493A86263F677B46ACE1924773D2BB25571E1AA8593758FC382B1280B71"}));

TEST(SalsaCypherTest, MatchesLibsodiumOnRandomKeysNoncesAndLengths) {
  // sodium_init gives 0 the first time, 1 when the library is already set up and -1 on failure.
  ASSERT_GE(sodium_init(), 0);
  // A fixed seed gives the same keys and lengths on each run, so a failure can be repeated.
  std::mt19937 random(128);
  for (int round = 0; round < 200; ++round) {
    KeyMaterial m;
    for (auto& b : m.bytes) b = static_cast<std::uint8_t>(random());
    // Lengths run from 0 to 1499, so empty input and partial last blocks can both come up.
    std::vector<std::uint8_t> plain(random() % 1500), ours(plain.size()), theirs(plain.size());
    for (auto& b : plain) b = static_cast<std::uint8_t>(random());
    SalsaCypher cypher(m.bytes);
    cypher.begin(ours.data(), static_cast<unsigned>(ours.size()));
    cypher.update(plain.data(), static_cast<unsigned>(plain.size()));
    ASSERT_EQ(cypher.end(), plain.size());
    // libsodium takes the nonce before the key, the reverse of their order in the key material.
    crypto_stream_salsa20_xor(theirs.data(), plain.data(), plain.size(), m.bytes + 32, m.bytes);
    ASSERT_EQ(ours, theirs) << "length " << plain.size();
  }
}

TEST(SalsaCypherTest, RunsAndUpdatesOfAnySizeContinueOneStream) {
  KeyMaterial m;
  // The cast wraps large values: index 37 gives 260, stored as 4.
  for (unsigned i = 0; i < sizeof m.bytes; ++i) m.bytes[i] = static_cast<std::uint8_t>(i * 7 + 1);
  SalsaCypher whole(m.bytes);
  auto expected = keystream(whole, 264);

  // Runs of 1, 63 and 200 bytes, the last fed in pieces that cross block ends.
  SalsaCypher split(m.bytes);
  std::vector<std::uint8_t> zeros(264), out(264);
  split.begin(out.data(), 1);
  split.update(zeros.data(), 1);
  EXPECT_EQ(split.end(), 1u);
  // This run completes the first 64-byte block, so the next begins exactly on a block boundary.
  split.begin(out.data() + 1, 63);
  split.update(zeros.data(), 63);
  EXPECT_EQ(split.end(), 63u);
  split.begin(out.data() + 64, 200);
  // The pieces add up to 200 and end at 5, 69, 70, 170 and 200, so the second, fourth and fifth
  // cross the block ends at 64, 128 and 192.
  for (unsigned piece : {5u, 64u, 1u, 100u, 30u}) split.update(zeros.data(), piece);
  EXPECT_EQ(split.end(), 200u);
  EXPECT_EQ(out, expected);
}

TEST(SalsaCypherTest, DecipheringIsEnciphering) {
  KeyMaterial m;
  m.bytes[3] = 9;
  const char text[] = "the same operation both ways";
  // Two cyphers are needed because one would carry on along its keystream instead of starting
  // again for the second pass.
  SalsaCypher a(m.bytes), b(m.bytes);
  std::uint8_t sealed[sizeof text], opened[sizeof text];
  a.begin(sealed, sizeof sealed);
  a.update(text, sizeof text);
  a.end();
  b.begin(opened, sizeof opened);
  b.update(sealed, sizeof sealed);
  b.end();
  EXPECT_EQ(std::memcmp(opened, text, sizeof text), 0);
}

}  // namespace
}  // namespace crypto
