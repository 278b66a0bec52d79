/*
 * Tests RSA encryption from the connection's key layout down to single blocks. OpenSSL makes the
 * key pairs and opens the results with the private half, which the cipher itself never receives.
 * The cases cover splitting into blocks, the capacity limit, keys that must be refused and the
 * block cipher's state after end.
 */
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <vector>

#include "net/crypto/rsa/keyed_cipher.h"

namespace crypto::rsa {
namespace {

// A key pair made by OpenSSL and its public half in the connection's layout:
// modulus, then the exponent right-aligned in a second half as long.
struct TestKey {
  explicit TestKey(unsigned bits) : bits(bits), pair(EVP_RSA_gen(bits)) {
    // Both start null so that OpenSSL allocates the numbers; they are then this constructor's to
    // free.
    BIGNUM* n = nullptr;
    BIGNUM* e = nullptr;
    EVP_PKEY_get_bn_param(pair, OSSL_PKEY_PARAM_RSA_N, &n);
    EVP_PKEY_get_bn_param(pair, OSSL_PKEY_PARAM_RSA_E, &e);
    // Two halves of bits / 8 bytes: 256 bytes for a 1024-bit key.
    blob.resize(bits / 4);
    BN_bn2binpad(n, blob.data(), bits / 8);
    // Padding on the left with zeros puts the exponent's low bytes at the very end, where begin
    // reads its last four.
    BN_bn2binpad(e, blob.data() + bits / 8, bits / 8);
    BN_free(n);
    BN_free(e);
  }
  ~TestKey() { EVP_PKEY_free(pair); }

  std::vector<std::uint8_t> decrypt(const std::uint8_t* block, std::size_t size) const {
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_from_pkey(nullptr, pair, nullptr);
    std::vector<std::uint8_t> plain(size);
    // Goes in as the room in plain and comes back as the number of bytes without padding, to which
    // the vector is then cut.
    std::size_t written = plain.size();
    EXPECT_EQ(EVP_PKEY_decrypt_init(context), 1);
    EXPECT_EQ(EVP_PKEY_CTX_set_rsa_padding(context, RSA_PKCS1_PADDING), 1);
    EXPECT_EQ(EVP_PKEY_decrypt(context, plain.data(), &written, block, size), 1);
    EVP_PKEY_CTX_free(context);
    plain.resize(written);
    return plain;
  }

  unsigned bits;
  EVP_PKEY* pair;
  std::vector<std::uint8_t> blob;
};

// A key size and the plain bytes expected in each block, which add up to the test's 336.
struct BlockCase {
  unsigned bits;
  std::vector<std::size_t> plainPerBlock;
};

class KeyedCipherBlocksTest : public testing::TestWithParam<BlockCase> {};

TEST_P(KeyedCipherBlocksTest, EncryptsBlockAfterBlockThatThePrivateKeyOpens) {
  const TestKey key(GetParam().bits);
  std::vector<std::uint8_t> plain(336);
  // The multiplier is odd, so values repeat only after 256 bytes and a swapped or repeated block
  // would not pass for the right one.
  for (std::size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<std::uint8_t>(i * 31 + 5);
  KeyedCipher cipher;
  // The cipher keeps a pointer into key.blob, so key has to live until the last encrypt.
  cipher.setKey(key.bits, key.blob.data(), 0);
  const std::size_t blockSize = key.bits / 8, blocks = GetParam().plainPerBlock.size();
  // The 7 spare bytes show that the result counts the blocks written and not the capacity offered.
  std::vector<std::uint8_t> out(blocks * blockSize + 7);
  ASSERT_EQ(cipher.encrypt(plain.data(), 336, out.data(), static_cast<unsigned>(out.size())),
            static_cast<int>(blocks * blockSize));
  std::size_t at = 0;
  for (std::size_t b = 0; b < blocks; ++b) {
    auto opened = key.decrypt(out.data() + b * blockSize, blockSize);
    ASSERT_EQ(opened.size(), GetParam().plainPerBlock[b]) << "block " << b;
    EXPECT_TRUE(std::equal(opened.begin(), opened.end(), plain.begin() + at)) << "block " << b;
    at += opened.size();
  }
  EXPECT_EQ(at, plain.size());
}

// Each full block holds 11 bytes less than the modulus: 128 - 11 = 117 and 256 - 11 = 245, with
// 102 and 91 bytes left for the last.
INSTANTIATE_TEST_SUITE_P(KeySizes, KeyedCipherBlocksTest,
                         testing::Values(BlockCase{1024, {117, 117, 102}}, BlockCase{2048, {245, 91}}));

// 336 bytes need three 128-byte blocks, so 383 is one byte short and 384 fits exactly. The second
// call also shows that a refusal leaves the cipher usable.
TEST(KeyedCipherTest, ACapacityShortOfTheBlocksGivesNothing) {
  const TestKey key(1024);
  std::vector<std::uint8_t> plain(336), out(384);
  KeyedCipher cipher;
  cipher.setKey(key.bits, key.blob.data(), 0);
  EXPECT_EQ(cipher.encrypt(plain.data(), 336, out.data(), 383), 0);
  EXPECT_EQ(cipher.encrypt(plain.data(), 336, out.data(), 384), 384);
}

TEST(KeyedCipherTest, RefusesKeysThatCannotBeImported) {
  // Sixteen bytes are just enough for the 64-bit case, 8 for the modulus and 8 for the exponent.
  // That case passes begin's length check, which stops 24 bits, as 3 bytes cannot hold the
  // exponent.
  const std::uint8_t zeros[16] = {};
  std::uint8_t plain[4] = {1, 2, 3, 4}, out[512];
  struct Case {
    unsigned bits;
    const std::uint8_t* bytes;
  };
  // No key, an empty key file, a key too short for its exponent, a zero modulus.
  for (Case c : {Case{0, nullptr}, Case{0, zeros}, Case{24, zeros}, Case{64, zeros}}) {
    KeyedCipher cipher;
    cipher.setKey(c.bits, c.bytes, 0);
    EXPECT_EQ(cipher.encrypt(plain, sizeof plain, out, sizeof out), 0) << c.bits << " bits";
  }
  // Without setKey there are neither key bytes nor a cipher, and encrypt returns before using
  // either.
  KeyedCipher unset;
  EXPECT_EQ(unset.encrypt(plain, sizeof plain, out, sizeof out), 0);
}

TEST(BlockCipherTest, HoldsAPublicKeyOnly) {
  const TestKey key(1024);
  cstl::RefPtr<BlockCipher> cipher;
  createBlockCipher(cipher);
  ASSERT_TRUE(cipher);
  ASSERT_TRUE(cipher->begin(key.bits, key.blob.data(), 0));
  EXPECT_EQ(cipher->outputBlockSize(), 128);
  EXPECT_EQ(cipher->inputBlockSize(), 117);
  std::uint8_t block[128], plain[128];
  // A single byte still gives a full 128-byte block, because padding fills the rest.
  ASSERT_EQ(cipher->encryptBlock("x", 1, block, sizeof block), 128);
  EXPECT_EQ(cipher->decryptBlock(block, sizeof block, plain, sizeof plain), -1);
  // One byte over the 117 that fit beside the padding.
  EXPECT_EQ(cipher->encryptBlock(plain, 118, block, sizeof block), -1);
  EXPECT_TRUE(cipher->end());
  // With the key cleared there is no block size to report.
  EXPECT_EQ(cipher->outputBlockSize(), -1);
}

}  // namespace
}  // namespace crypto::rsa
