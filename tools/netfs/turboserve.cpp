// Serves a folder to the remote-file-server driver on 127.0.0.1 until it is
// interrupted.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "tools/netfs/turbo_server.h"

namespace {

// The handler does nothing but set this flag, and main() polls it, so the threads are stopped from
// ordinary code and not from inside a signal handler.
volatile std::sig_atomic_t interrupted = 0;

void onSignal(int) { interrupted = 1; }

int usage() {
  std::fprintf(stderr,
               "usage: turboserve FOLDER [--port N] [--chunks N] [--tail-only] [--stop-mid-read]\n"
               "  --port N         listen on 127.0.0.1:N (default 20123, 0 takes a free one)\n"
               "  --chunks N       answer every request in N chunks\n"
               "  --tail-only      send only the last chunk of every answer\n"
               "  --stop-mid-read  stop at the first request without answering it\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  netfs::TurboServer::Options options;
  options.port = 20123;
  for (int i = 2; i < argc; ++i) {
    std::string arg = argv[i];
    // An option that needs a value but stands last fails the i + 1 test and falls through to
    // usage().
    if ((arg == "--port" || arg == "--chunks") && i + 1 < argc) {
      char* end = nullptr;
      unsigned long value = std::strtoul(argv[++i], &end, 10);
      // Text left after the digits is refused, so "80x" fails. Port 0 passes because it asks for a
      // free port, while chunks must be 1 to 1024.
      if (*end != '\0' || (arg == "--port" && value > 65535) || (arg == "--chunks" && (value == 0 || value > 1024)))
        return usage();
      if (arg == "--port")
        options.port = static_cast<std::uint16_t>(value);
      else
        options.chunks = static_cast<std::uint32_t>(value);
    } else if (arg == "--tail-only") {
      options.tailOnly = true;
    } else if (arg == "--stop-mid-read") {
      options.stopMidRead = true;
    } else {
      return usage();
    }
  }
  netfs::ServedFolder folder;
  if (!netfs::scanFolder(argv[1], folder)) return 1;
  netfs::TurboServer server(std::move(folder), options);
  if (!server.start()) return 1;
  std::printf("turboserve: serving %s on 127.0.0.1:%u\n", argv[1], server.port());
  std::fflush(stdout);
  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);
  while (!interrupted && !server.stopped()) ::usleep(100000);
  server.stop();
  return 0;
}
