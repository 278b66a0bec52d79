/*
 * Checks Sha512 and Whirlpool against published digests and against OpenSSL. Published messages
 * are hashed twice, in one call and in uneven pieces, so that the one-shot and streaming paths
 * must agree. Random inputs then cover many lengths, with OpenSSL's digest of the same bytes as
 * the expected value. Digests are compared as hex text, which makes a failure readable.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <random>
#include <string>
#include <vector>

#include "net/crypto/sha512.h"
#include "net/crypto/tests/test_hex.h"
#include "net/crypto/whirlpool.h"

namespace crypto {
namespace {

using test::toHex;

// The digest is written as 128 upper-case hex digits, the form toHex must produce for the
// comparison to hold.
struct Vector {
  std::string message;
  const char* digest;
};

// Digest may be any class with a static digest that writes 64 bytes; a shorter result would leave
// part of the buffer unset.
template <typename Digest>
std::string hexDigest(const std::string& message) {
  std::uint8_t out[64];
  Digest::digest(message.data(), message.size(), out);
  return toHex(out, sizeof out);
}

// Fed in uneven pieces, so that block ends fall inside updates.
template <typename Digest>
std::string hexDigestInPieces(const std::string& message) {
  Digest d;
  d.init();
  std::size_t at = 0;
  // The pieces run 1, 4, 13, 40, 121, 164 and so on, between 1 and 200 bytes, so the loop always
  // advances. The fifth takes the total from 58 to 179, across the 128-byte block end of SHA-512.
  // An empty message skips the loop, and final follows init directly.
  for (std::size_t piece = 1; at < message.size(); piece = piece * 3 % 200 + 1) {
    std::size_t n = std::min(piece, message.size() - at);
    d.update(message.data() + at, n);
    at += n;
  }
  std::uint8_t out[64];
  return toHex(d.final(out), sizeof out);
}

// 7812 whole SHA-512 blocks and 64 bytes over, which exercises a long run of compressions as well
// as the padding.
const std::string kMillionA(1000000, 'a');

class Sha512VectorTest : public testing::TestWithParam<Vector> {};

TEST_P(Sha512VectorTest, MatchesPublishedDigest) {
  EXPECT_EQ(hexDigest<Sha512>(GetParam().message), GetParam().digest);
  EXPECT_EQ(hexDigestInPieces<Sha512>(GetParam().message), GetParam().digest);
}

// The FIPS 180-4 examples.
INSTANTIATE_TEST_SUITE_P(
    Fips, Sha512VectorTest,
    testing::Values(
        Vector{"",
               "CF83E1357EEFB8BDF1542850D66D8007D620E4050B5715DC83F4A921D36CE9CE"
               "47D0D13C5D85F2B0FF8318D2877EEC2F63B931BD47417A81A538327AF927DA3E"},
        Vector{"abc",
               "DDAF35A193617ABACC417349AE20413112E6FA4E89A97EA20A9EEEE64B55D39A"
               "2192992A274FC1A836BA3C23A3FEEBBD454D4423643CE80E2A9AC94FA54CA49F"},
        Vector{"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmno"
               "ijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
               "8E959B75DAE313DA8CF4F72814FC143F8F7779C6EB9F7FA17299AEADB6889018"
               "501D289E4900F7E4331B99DEC4B5433AC7D329EEB6DD26545E96E55B874BE909"},
        Vector{kMillionA,
               "E718483D0CE769644E2E42C7BC15B4638E1F98B13B2044285632A803AFA973EB"
               "DE0FF244877EA60A4CB0432CE577C31BEB009C5C2C49AA2E4EADB217AD8CC09B"}));

class WhirlpoolVectorTest : public testing::TestWithParam<Vector> {};

TEST_P(WhirlpoolVectorTest, MatchesPublishedDigest) {
  EXPECT_EQ(hexDigest<Whirlpool>(GetParam().message), GetParam().digest);
  EXPECT_EQ(hexDigestInPieces<Whirlpool>(GetParam().message), GetParam().digest);
}

// The ISO/IEC 10118-3 examples.
INSTANTIATE_TEST_SUITE_P(
    Iso, WhirlpoolVectorTest,
    testing::Values(
        Vector{"",
               "19FA61D75522A4669B44E39C1D2E1726C530232130D407F89AFEE0964997F7A7"
               "3E83BE698B288FEBCF88E3E03C4F0757EA8964E59B63D93708B138CC42A66EB3"},
        Vector{"a",
               "8ACA2602792AEC6F11A67206531FB7D7F0DFF59413145E6973C45001D0087B42"
               "D11BC645413AEFF63A42391A39145A591A92200D560195E53B478584FDAE231A"},
        Vector{"abc",
               "4E2448A4C6F486BB16B6562C73B4020BF3043E3A731BCE721AE1B303D97E6D4C"
               "7181EEBDB6C57E277D0E34957114CBD6C797FC9D95D8B582D225292076D4EEF5"},
        Vector{"message digest",
               "378C84A4126E2DC6E56DCC7458377AAC838D00032230F53CE1F5700C0FFB4D3B"
               "8421557659EF55C106B4B52AC5A4AAA692ED920052838F3362E86DBD37A8903E"}));

// EVP_Digest reports the digest's length in size, and just that many bytes are turned into text.
std::string openSslDigest(const EVP_MD* md, const std::vector<std::uint8_t>& data) {
  std::uint8_t out[64];
  unsigned size = 0;
  EXPECT_EQ(EVP_Digest(data.data(), data.size(), out, &size, md, nullptr), 1);
  return toHex(out, size);
}

template <typename Digest>
void compareWithOpenSsl(const EVP_MD* md) {
  // The fixed seed gives the same inputs on every run, so a failure can be repeated.
  std::mt19937 random(512);
  for (int round = 0; round < 300; ++round) {
    // Lengths from 0 to 1000 cover empty input, partial blocks and up to seven whole 128-byte
    // blocks.
    std::vector<std::uint8_t> data(random() % 1001);
    for (auto& b : data) b = static_cast<std::uint8_t>(random());
    std::uint8_t ours[64];
    Digest::digest(data.data(), data.size(), ours);
    // A mismatch returns from this helper alone, so the calling test still goes on to its
    // clean-up.
    ASSERT_EQ(toHex(ours, sizeof ours), openSslDigest(md, data)) << "length " << data.size();
  }
}

TEST(DigestOracleTest, Sha512MatchesOpenSslOnRandomInputs) { compareWithOpenSsl<Sha512>(EVP_sha512()); }

TEST(DigestOracleTest, WhirlpoolMatchesOpenSslLegacyProviderOnRandomInputs) {
  // OpenSSL 3 keeps Whirlpool in its legacy provider, so this must be loaded before the fetch; the
  // fetched digest is freed before the provider is unloaded.
  OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(nullptr, "legacy");
  ASSERT_NE(legacy, nullptr);
  EVP_MD* md = EVP_MD_fetch(nullptr, "WHIRLPOOL", nullptr);
  ASSERT_NE(md, nullptr);
  compareWithOpenSsl<Whirlpool>(md);
  EVP_MD_free(md);
  OSSL_PROVIDER_unload(legacy);
}

}  // namespace
}  // namespace crypto
