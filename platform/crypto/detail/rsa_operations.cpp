/*
 * Runs one PKCS #1 v1.5 block through an OpenSSL key. Both directions share runPkcs1, which is
 * handed the matching pair of init and run functions. Failures past the null check end in
 * reportRsaFailure, which the key classes also call for their own OpenSSL errors.
 */
#include "platform/crypto/detail/rsa_operations.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include "core/log/log_sink.h"

namespace platform::crypto::detail {

namespace {

using InitFunction = int (*)(EVP_PKEY_CTX*);
using RunFunction = int (*)(EVP_PKEY_CTX*, unsigned char*, std::size_t*, const unsigned char*, std::size_t);

int runPkcs1(EVP_PKEY* key, InitFunction init, RunFunction run, const char* what, const void* in,
             std::size_t length, void* out, std::size_t capacity) {
  // Nothing is logged for a null key, because OpenSSL has queued no error to explain it.
  if (!key) return -1;
  EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr);
  // Goes in as the room in out and comes back as the bytes written.
  std::size_t written = capacity;
  // Init must come before the padding call, which needs the operation already chosen.
  bool ok = context && init(context) == 1 && EVP_PKEY_CTX_set_rsa_padding(context, RSA_PKCS1_PADDING) == 1 &&
            run(context, static_cast<unsigned char*>(out), &written, static_cast<const unsigned char*>(in),
                length) == 1;
  EVP_PKEY_CTX_free(context);
  if (!ok) return reportRsaFailure(what), -1;
  return static_cast<int>(written);
}

}  // namespace

bool reportRsaFailure(const char* what) {
  char reason[256];
  ERR_error_string_n(ERR_get_error(), reason, sizeof reason);
  // Drops whatever is still queued, so that it cannot surface in a later, unrelated report.
  ERR_clear_error();
  vel::logSinkf(vel::MSG_ERROR, "crypto", "RSA %s failed: %s", what, reason);
  return false;
}

int encryptPkcs1(EVP_PKEY* key, const void* in, std::size_t length, void* out, std::size_t capacity) {
  return runPkcs1(key, EVP_PKEY_encrypt_init, EVP_PKEY_encrypt, "encryption", in, length, out, capacity);
}

int decryptPkcs1(EVP_PKEY* key, const void* in, std::size_t length, void* out, std::size_t capacity) {
  return runPkcs1(key, EVP_PKEY_decrypt_init, EVP_PKEY_decrypt, "decryption", in, length, out, capacity);
}

}  // namespace platform::crypto::detail
