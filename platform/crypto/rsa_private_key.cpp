/*
 * Holds one OpenSSL key pair and moves it between memory, PEM text and PEM files. Generating or
 * loading drops the old key first, so a failure there leaves the object empty; loadPemFile does so
 * only once the file has been opened and read, when it hands the text to loadPem. Decryption goes
 * to the helper shared with the public key.
 */
#include "platform/crypto/rsa_private_key.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdio>

#include "core/log/log_sink.h"
#include "platform/crypto/detail/rsa_operations.h"

namespace platform::crypto {

namespace {

constexpr const char* kChannel = "crypto";

}  // namespace

bool RsaPrivateKey::generate(std::uint32_t bits) {
  clear();
  key_ = EVP_RSA_gen(bits);
  return key_ ? true : detail::reportRsaFailure("key generation");
}

bool RsaPrivateKey::loadPem(const char* text, std::size_t size) {
  clear();
  BIO* bio = BIO_new_mem_buf(text, static_cast<int>(size));
  if (bio) key_ = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
  // The BIO only reads the caller's text in place; freeing it leaves the text alone, and a null
  // BIO is accepted.
  BIO_free(bio);
  // The PEM reader takes other key types too, such as EC, so the type is checked here. OpenSSL
  // sees no error in that case, hence the separate message.
  if (key_ && EVP_PKEY_get_base_id(key_) != EVP_PKEY_RSA) {
    clear();
    vel::logSinkf(vel::MSG_ERROR, kChannel, "the PEM key is not an RSA key");
    return false;
  }
  return key_ ? true : detail::reportRsaFailure("PEM key reading");
}

bool RsaPrivateKey::loadPemFile(const char* path) {
  std::FILE* file = std::fopen(path, "rb");
  if (!file) {
    vel::logSinkf(vel::MSG_ERROR, kChannel, "cannot open the key file %s", path);
    return false;
  }
  std::vector<char> text;
  char chunk[4096];
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;) text.insert(text.end(), chunk, chunk + n);
  std::fclose(file);
  return loadPem(text.data(), text.size());
}

bool RsaPrivateKey::writePemFile(const char* path) const {
  if (!key_) return false;
  int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::FILE* file = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
  if (!file) {
    // When fdopen fails the descriptor is still ours to close; once it succeeds, fclose closes
    // both.
    if (fd >= 0) ::close(fd);
    vel::logSinkf(vel::MSG_ERROR, kChannel, "cannot write the key file %s", path);
    return false;
  }
  bool ok = PEM_write_PrivateKey(file, key_, nullptr, nullptr, 0, nullptr, nullptr) == 1;
  // fclose stands first so that it runs even after a failed write. Buffered bytes may reach the
  // disk only here, so its result counts too.
  ok = std::fclose(file) == 0 && ok;
  return ok ? true : detail::reportRsaFailure("PEM key writing");
}

void RsaPrivateKey::clear() {
  EVP_PKEY_free(key_);
  key_ = nullptr;
}

bool RsaPrivateKey::publicParts(std::vector<std::uint8_t>& modulus, std::uint32_t& exponent) const {
  if (!key_) return false;
  BIGNUM* n = nullptr;
  BIGNUM* e = nullptr;
  // The 32-bit limit keeps the cast of the exponent below lossless; 65537 needs 17 bits. If this
  // step fails, both outputs stay untouched.
  bool ok = EVP_PKEY_get_bn_param(key_, OSSL_PKEY_PARAM_RSA_N, &n) == 1 &&
            EVP_PKEY_get_bn_param(key_, OSSL_PKEY_PARAM_RSA_E, &e) == 1 && BN_num_bits(e) <= 32;
  if (ok) {
    modulus.resize(static_cast<std::size_t>(EVP_PKEY_get_size(key_)));
    // Pads with leading zeros to the full block size, so a 2048-bit key gives 256 bytes.
    ok = BN_bn2binpad(n, modulus.data(), static_cast<int>(modulus.size())) > 0;
    exponent = static_cast<std::uint32_t>(BN_get_word(e));
  }
  BN_free(n);
  BN_free(e);
  return ok ? true : detail::reportRsaFailure("public part export");
}

int RsaPrivateKey::blockSize() const { return key_ ? EVP_PKEY_get_size(key_) : -1; }

int RsaPrivateKey::decrypt(const void* in, std::size_t length, void* out, std::size_t capacity) const {
  return detail::decryptPkcs1(key_, in, length, out, capacity);
}

}  // namespace platform::crypto
