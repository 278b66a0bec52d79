/*
 * Turns a raw modulus and exponent into an OpenSSL public key and encrypts single blocks with it.
 * load makes the two big numbers, buildKey assembles the key from them, and encrypt passes it to
 * the shared PKCS #1 helper. A failed load leaves no key, after which encrypt returns -1.
 */
#include "platform/crypto/rsa_public_key.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include "platform/crypto/detail/rsa_operations.h"

namespace platform::crypto {

namespace {

// Returns a key the caller owns, or null. Each step runs only if the one before it succeeded, and
// the frees at the end accept null. The builder only refers to n and e until the parameters are
// made, so they must live until then.
EVP_PKEY* buildKey(BIGNUM* n, BIGNUM* e) {
  OSSL_PARAM_BLD* builder = OSSL_PARAM_BLD_new();
  OSSL_PARAM* params = nullptr;
  EVP_PKEY_CTX* context = nullptr;
  EVP_PKEY* key = nullptr;
  if (builder && OSSL_PARAM_BLD_push_BN(builder, OSSL_PKEY_PARAM_RSA_N, n) &&
      OSSL_PARAM_BLD_push_BN(builder, OSSL_PKEY_PARAM_RSA_E, e))
    params = OSSL_PARAM_BLD_to_param(builder);
  if (params) context = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
  if (context && EVP_PKEY_fromdata_init(context) == 1 &&
      EVP_PKEY_fromdata(context, &key, EVP_PKEY_PUBLIC_KEY, params) != 1)
    key = nullptr;
  EVP_PKEY_CTX_free(context);
  OSSL_PARAM_free(params);
  OSSL_PARAM_BLD_free(builder);
  return key;
}

}  // namespace

bool RsaPublicKey::load(const std::uint8_t* modulus, std::size_t modulusSize, std::uint32_t exponent) {
  clear();
  BIGNUM* n = BN_bin2bn(modulus, static_cast<int>(modulusSize), nullptr);
  BIGNUM* e = BN_new();
  if (n && e && BN_set_word(e, exponent) == 1) key_ = buildKey(n, e);
  BN_free(n);
  BN_free(e);
  return key_ ? true : detail::reportRsaFailure("public key import");
}

void RsaPublicKey::clear() {
  EVP_PKEY_free(key_);
  key_ = nullptr;
}

int RsaPublicKey::blockSize() const { return key_ ? EVP_PKEY_get_size(key_) : -1; }

int RsaPublicKey::encrypt(const void* in, std::size_t length, void* out, std::size_t capacity) const {
  return detail::encryptPkcs1(key_, in, length, out, capacity);
}

}  // namespace platform::crypto
