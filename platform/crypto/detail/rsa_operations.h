#pragma once

#include <cstddef>

struct evp_pkey_st;

namespace platform::crypto::detail {

// Logs OpenSSL's last error under "RSA <what> failed" and clears it; always false.
bool reportRsaFailure(const char* what);

// One PKCS#1 v1.5 block through the key: encryption with a public key, decryption
// with a private one. The number of bytes written, or -1 after a report.
int encryptPkcs1(evp_pkey_st* key, const void* in, std::size_t length, void* out, std::size_t capacity);
int decryptPkcs1(evp_pkey_st* key, const void* in, std::size_t length, void* out, std::size_t capacity);

}  // namespace platform::crypto::detail
