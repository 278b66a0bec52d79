// Reading a 64 MiB file through the network file drivers, each beside its
// peer in the same run: the HTTP driver from nginx beside curl fetching it
// from the same server, and the remote-file-server driver from turboserve's
// server beside pread of the local copy. Every driver is made afresh, so
// each read goes over the loopback and through the SHA-256 check.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "fs/async/file.h"
#include "fs/async/mount_table.h"
#include "net/file_drivers/http_client_driver.h"
#include "net/file_drivers/tests/http_servers.h"
#include "net/file_drivers/tests/served_tree.h"
#include "net/file_drivers/turbo_client_driver.h"
#include "tools/netfs/turbo_server.h"

namespace {

using namespace fs::async::networking;

constexpr std::uint32_t kSize = 64u << 20;

// Built once and shared by the four benchmarks. Members are destroyed in reverse order, so both
// servers go before the tree whose files they serve.
struct Setup {
  Setup() : tree("bench") {
    fs::async::MountTable::create();
    tree.write("site/big.bin", netfstest::pattern(kSize, 7));
    tree.writeManifest();
    // The manifest is written for the tree root, but the servers publish the site folder as their
    // root. Cutting the prefix turns " ./site/big.bin" into " ./big.bin", the name the drivers
    // open.
    netfstest::run("sed -i 's| \\./site/| ./|' '" + tree.manifest().string() + "'");
    manifest = tree.manifest().string();
    nginx = std::make_unique<netfstest::Nginx>(tree.root() / "nginx", tree.root() / "site");
    netfs::ServedFolder folder;
    netfs::scanFolder((tree.root() / "site").string(), folder);
    turbo = std::make_unique<netfs::TurboServer>(std::move(folder), netfs::TurboServer::Options{});
    turbo->start();
    // Resizing writes zeros through the whole buffer, so its pages are already touched before a
    // timed read fills it.
    buffer.resize(kSize);
  }

  netfstest::ServedTree tree;
  std::string manifest;
  std::unique_ptr<netfstest::Nginx> nginx;
  std::unique_ptr<netfs::TurboServer> turbo;
  std::string buffer;
};

Setup& setup() {
  static Setup s;
  return s;
}

// Compares the size before reading, so a file of another length fails without a transfer. The
// buffer must already hold kSize bytes. Once opened, the file is closed whether or not the read
// succeeded.
bool readThrough(fs::async::Driver& driver, std::string& buffer) {
  fs::async::File* file = driver.open("big.bin");
  if (!file) return false;
  bool ok = file->getSize() == kSize && file->readSync(0, kSize, buffer.data());
  file->close();
  return ok;
}

void BM_HttpDriverFromNginx(benchmark::State& state) {
  Setup& s = setup();
  if (!s.nginx->running()) return state.SkipWithError("nginx did not start");
  for (auto _ : state) {
    // The driver is local to the iteration, so making and destroying it is part of the measured
    // time, and nothing it holds carries over to the next read.
    auto driver = createHttpClientDriver(8, s.nginx->address().c_str(), nullptr, "/", false,
                                         NetfsRules{s.manifest.c_str(), false});
    if (!driver || !readThrough(*driver, s.buffer)) return state.SkipWithError("the read failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kSize);
}

void BM_CurlFromNginx(benchmark::State& state) {
  Setup& s = setup();
  if (!s.nginx->running()) return state.SkipWithError("nginx did not start");
  std::string command = "curl -s -o /dev/null 'http://" + s.nginx->address() + "/big.bin'";
  // std::system runs the command through a shell, so each iteration also pays for starting the
  // shell and curl.
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) return state.SkipWithError("curl failed");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kSize);
}

void BM_TurboDriverFromTurboserve(benchmark::State& state) {
  Setup& s = setup();
  // The port is asked of the running server, which the setup has already started.
  std::string address = "127.0.0.1:" + std::to_string(s.turbo->port());
  for (auto _ : state) {
    auto driver = createTurboClientDriver(8, address.c_str(), "", 0x80000, false, NetfsRules{s.manifest.c_str(), false});
    if (!driver || !readThrough(*driver, s.buffer)) return state.SkipWithError("the read failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kSize);
}

void BM_PreadOfTheLocalCopy(benchmark::State& state) {
  Setup& s = setup();
  int fd = ::open((s.tree.root() / "site" / "big.bin").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return state.SkipWithError("no local copy");
  for (auto _ : state) {
    std::size_t done = 0;
    // pread may return fewer bytes than asked, so the loop goes on from the offset reached. End of
    // file and an error both leave done below kSize, which the check after the loop reports.
    while (done < kSize) {
      ssize_t n = ::pread(fd, s.buffer.data() + done, kSize - done, static_cast<off_t>(done));
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    if (done != kSize) return state.SkipWithError("short read");
  }
  ::close(fd);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kSize);
}

// Wall time is used because much of the work happens in other processes or threads, which the CPU
// time of this thread would miss. Five iterations move 5 * 64 = 320 MiB.
BENCHMARK(BM_HttpDriverFromNginx)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_CurlFromNginx)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_TurboDriverFromTurboserve)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_PreadOfTheLocalCopy)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
