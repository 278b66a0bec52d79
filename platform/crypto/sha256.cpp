/*
 * Computes SHA-256 in pieces over one OpenSSL context that is reused from digest to digest. A
 * failure sets failed_, which makes further updates do nothing until finish returns zeros and
 * restarts.
 */
#include "platform/crypto/sha256.h"

#include <openssl/err.h>
#include <openssl/evp.h>

#include "core/log/log_sink.h"

namespace platform::crypto {

namespace {

void report(const char* what) {
  char reason[256];
  ERR_error_string_n(ERR_get_error(), reason, sizeof reason);
  ERR_clear_error();
  vel::logSinkf(vel::MSG_ERROR, "crypto", "SHA-256 %s failed: %s", what, reason);
}

}  // namespace

Sha256::Sha256() : context_(EVP_MD_CTX_new()) { restart(); }

Sha256::~Sha256() { EVP_MD_CTX_free(context_); }

void Sha256::restart() {
  failed_ = !context_ || EVP_DigestInit_ex(context_, EVP_sha256(), nullptr) != 1;
  if (failed_) report("start");
}

void Sha256::update(const void* data, std::size_t size) {
  if (failed_ || size == 0) return;
  if (EVP_DigestUpdate(context_, data, size) != 1) {
    failed_ = true;
    report("update");
  }
}

Sha256Digest Sha256::finish() {
  Sha256Digest digest{};
  unsigned length = 0;
  if (!failed_ && (EVP_DigestFinal_ex(context_, digest.data(), &length) != 1 || length != digest.size())) {
    report("finish");
    // A failed final call may have written some bytes already, so they are wiped.
    digest.fill(0);
  } else if (failed_) {
    digest.fill(0);
  }
  // Clears failed_ when the context starts again, so one bad digest does not spoil the next.
  restart();
  return digest;
}

Sha256Digest sha256(const void* data, std::size_t size) {
  Sha256 hash;
  hash.update(data, size);
  return hash.finish();
}

}  // namespace platform::crypto
