// conxserver: answers the game's server connection on one address, for
// trying the game against a server of our own.
//   conxserver --key KEY.pem [--port N] [--bind A.B.C.D]
#include <arpa/inet.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/crypto/rsa_private_key.h"
#include "tools/conx/conx_server.h"

namespace {

constexpr std::uint16_t kDefaultPort = 40506;

int usage() {
  std::fprintf(stderr, "usage: conxserver --key KEY.pem [--port N] [--bind A.B.C.D]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const char* keyPath = nullptr;
  long port = kDefaultPort;
  std::uint32_t address = 0x7F000001;
  for (int i = 1; i < argc; ++i) {
    bool hasValue = i + 1 < argc;
    if (!std::strcmp(argv[i], "--key") && hasValue) {
      keyPath = argv[++i];
    } else if (!std::strcmp(argv[i], "--port") && hasValue) {
      char* end = nullptr;
      port = std::strtol(argv[++i], &end, 10);
      if (*end || port < 0 || port > 65535) return usage();
    } else if (!std::strcmp(argv[i], "--bind") && hasValue) {
      in_addr parsed{};
      if (inet_pton(AF_INET, argv[++i], &parsed) != 1) return usage();
      address = ntohl(parsed.s_addr);
    } else {
      return usage();
    }
  }
  if (!keyPath) return usage();
  platform::crypto::RsaPrivateKey key;
  if (!key.loadPemFile(keyPath)) return 1;
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  // Blocked before any thread starts, so only the wait below takes them.
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  conxtool::ConxServer server(key);
  server.setObserver([](const std::string& what) { std::printf("%s\n", what.c_str()), std::fflush(stdout); });
  if (!server.listen(static_cast<std::uint16_t>(port), address)) {
    std::fprintf(stderr, "conxserver: cannot listen on port %ld\n", port);
    return 1;
  }
  std::printf("listening on port %u\n", server.port());
  std::fflush(stdout);
  int signal = 0;
  sigwait(&stopSignals, &signal);
  server.stop();
  return 0;
}
