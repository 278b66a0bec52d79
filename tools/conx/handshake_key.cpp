#include "tools/conx/handshake_key.h"

#include <cstdint>
#include <cstdio>
#include <vector>

#include "core/log/log_sink.h"
#include "platform/crypto/rsa_private_key.h"

namespace conxtool {

namespace {

constexpr std::size_t kKeyFileCapacity = 4096;

}  // namespace

bool writeHandshakeKey(const platform::crypto::RsaPrivateKey& key, const char* path) {
  std::vector<std::uint8_t> bytes;
  std::uint32_t exponent = 0;
  if (!key.publicParts(bytes, exponent)) return false;
  const std::size_t half = bytes.size();
  if (half < 4 || 2 * half > kKeyFileCapacity) {
    vel::logSinkf(vel::MSG_ERROR, "conx", "a key of %zu modulus bytes does not fit the key file", half);
    return false;
  }
  bytes.resize(2 * half, 0);
  for (int i = 0; i < 4; ++i) bytes[2 * half - 1 - i] = static_cast<std::uint8_t>(exponent >> (8 * i));
  std::FILE* file = std::fopen(path, "wb");
  bool ok = file && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  if (file) ok = std::fclose(file) == 0 && ok;
  if (!ok) vel::logSinkf(vel::MSG_ERROR, "conx", "cannot write the key file %s", path);
  return ok;
}

}  // namespace conxtool
