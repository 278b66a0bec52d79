// conxkey: makes the server's key pair and the game's key file from it.
//   conxkey --new BITS KEY.pem      a new private key, readable by its owner only
//   conxkey KEY.pem OUT             OUT is the file the game mounts as "/handshake.public_key"
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/crypto/rsa_private_key.h"
#include "tools/conx/handshake_key.h"

namespace {

constexpr long kSmallestBits = 1024;
constexpr long kLargestBits = 16384;

int usage() {
  std::fprintf(stderr, "usage: conxkey --new BITS KEY.pem | conxkey KEY.pem OUT\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  platform::crypto::RsaPrivateKey key;
  if (argc == 4 && !std::strcmp(argv[1], "--new")) {
    char* end = nullptr;
    long bits = std::strtol(argv[2], &end, 10);
    if (*end || bits < kSmallestBits || bits > kLargestBits) return usage();
    return key.generate(static_cast<std::uint32_t>(bits)) && key.writePemFile(argv[3]) ? 0 : 1;
  }
  if (argc != 3) return usage();
  return key.loadPemFile(argv[1]) && conxtool::writeHandshakeKey(key, argv[2]) ? 0 : 1;
}
