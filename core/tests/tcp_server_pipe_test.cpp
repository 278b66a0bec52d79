/*
 * Runs the TCP server pipe against real loopback sockets. The pipe's constructor listens,
 * announces its port in a datagram and waits a limited time for a client, so a test that wants a
 * connection must bind the announce socket first and play the client on a second thread. From the
 * datagram the client learns the port, then connects. The tests cover a full stream, a start
 * without a client, and a client that leaves early. They share the fixed ports and one storage
 * block for the pipe, so they cannot run at the same time.
 */
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "log_capture.h"
#include "core/net/core/network_modules.h"
#include "core/net/core/socket_set.h"
#include "core/net/core/sockets.h"
#include "core/qo/events.h"
#include "core/qo/profile_scope.h"
#include "core/qo/transport/tcp_server_pipe.h"
#include "core/qo/transport/transport.h"
#include "core/sys/image_base.h"
#include "core/vel/process_arguments.h"
#include "qo_stream_reader.h"
#include "thread_helpers.h"

namespace {

namespace sockets = net::core::sockets;
namespace transport = qo::transport;
using testing_qo::Bytes;
using transport::TcpServerPipe;

// A socket of the test's own, closed at the end of the scope.
struct Owned {
  sockets::Socket s;
  explicit Owned(sockets::Socket socket) : s(socket) {}
  ~Owned() {
    if (s != sockets::kInvalidSocket) sockets::close(s);
  }
};

// Where the pipe lives: the transport ends it in place.
alignas(TcpServerPipe) unsigned char gStorage[sizeof(TcpServerPipe)];

// The decoded datagram: ten bytes of magic, the port in two bytes with the low one first, then
// strings that each follow a length byte. Port 31314 is 0x7A52 and arrives as 0x52, 0x7A.
struct Announce {
  std::string magic;
  unsigned port = 0;
  std::vector<std::string> strings;
};

Announce parseAnnounce(const Bytes& d) {
  Announce a;
  // Without the fixed 12 bytes the result stays empty with port 0, which the callers' expectations
  // then reject.
  if (d.size() < 12) return a;
  a.magic.assign(d.begin(), d.begin() + 10);
  a.port = d[10] | d[11] << 8;
  for (std::size_t at = 12; at < d.size();) {
    std::size_t n = d[at++];  // the test's strings are short
    // A length that runs past the end stops the parsing and keeps the strings read so far.
    if (at + n > d.size()) break;
    a.strings.emplace_back(d.begin() + at, d.begin() + at + n);
    at += n;
  }
  return a;
}

// Waits at most `ms` for a datagram or bytes on the socket.
bool readable(sockets::Socket s, std::uint32_t ms) {
  sockets::SocketSet set;
  set.add(s, nullptr);
  // One slot is enough, as the set holds a single socket.
  void* ready[1];
  return set.waitReadable(ms, ready) == 1;
}

std::string baseName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// Whether /proc/net/tcp shows a listener on the port, and on which address.
std::string listenerAddress(unsigned port) {
  std::ifstream table("/proc/net/tcp");
  std::string line;
  char wanted[8];
  // The table lists ports as four upper-case hex digits, so 31313 is looked for as ":7A51".
  std::snprintf(wanted, sizeof wanted, ":%04X", port);
  while (std::getline(table, line)) {
    char local[64] = "", state[8] = "";
    if (std::sscanf(line.c_str(), "%*s %63s %*s %7s", local, state) != 2) continue;
    std::string l = local;
    if (l.size() > 5 && l.substr(l.size() - 5) == wanted && std::string(state) == "0A") return l.substr(0, 8);
  }
  return "";
}

TEST(TcpServerPipeTest, AnnouncesOnLoopbackAndStreamsToTheClientThatConnects) {
  // The first port is taken: the server must move on to the next.
  Owned holder(sockets::create(AF_INET, SOCK_STREAM, 0));
  ASSERT_TRUE(sockets::bind(holder.s, TcpServerPipe::kFirstPort, sockets::kLoopbackAddress));
  ASSERT_TRUE(sockets::listen(holder.s, 0));
  Owned announceIn(sockets::create(AF_INET, SOCK_DGRAM, 0));
  // Bound before the pipe exists, because the announcement is a datagram and would be lost if no
  // socket were there to take it.
  ASSERT_TRUE(sockets::bind(announceIn.s, TcpServerPipe::kAnnouncePort, sockets::kLoopbackAddress));

  Bytes datagram, received;
  std::string listener;
  // The client needs its own thread: the constructor below blocks this one until a client connects
  // or the 20 seconds are over.
  testing_threads::FnThread client([&] {
    if (!readable(announceIn.s, 10000)) return;
    std::uint8_t buffer[2048];
    std::size_t n = 0;
    if (!sockets::receive(announceIn.s, buffer, sizeof buffer, n)) return;
    datagram.assign(buffer, buffer + n);
    Announce a = parseAnnounce(datagram);
    // Looked up before connecting, while the server is certain to be listening still.
    listener = listenerAddress(a.port);
    Owned c(sockets::create(AF_INET, SOCK_STREAM, 0));
    if (!sockets::connect(c.s, sockets::kLoopbackAddress, static_cast<std::uint16_t>(a.port))) return;
    // To the end of the stream; a quiet ten seconds ends it too.
    while (readable(c.s, 10000)) {
      if (!sockets::receive(c.s, buffer, sizeof buffer, n) || n == 0) break;
      received.insert(received.end(), buffer, buffer + n);
    }
  });
  client.start();

  testing_output::LogCapture capture;
  // Built in static storage and never deleted here: once initialize() has taken the pipe,
  // shutdown() destroys it in place.
  auto* pipe = new (gStorage) TcpServerPipe(transport::kListenLocal, 20000);
  ASSERT_TRUE(pipe->hasClient());
  ASSERT_TRUE(transport::initialize(transport::kModeAa, pipe));
  for (int i = 0; i < 5000; ++i) qo::profile::enterScope(sys::getImageBase() + static_cast<std::uintptr_t>(i));
  transport::shutdown();
  // The client returns when the stream ends, so this must follow shutdown(). Only after the join
  // may datagram, listener and received be read, as no lock guards them.
  client.join();
  std::string log = capture.text();

  Announce a = parseAnnounce(datagram);
  EXPECT_EQ(a.magic, "qo-raw-srv");
  EXPECT_EQ(a.port, TcpServerPipe::kFirstPort + 1u);
  EXPECT_EQ(a.strings, (std::vector<std::string>{baseName(vel::getArg(0)), "linux", "", ""}));
  EXPECT_EQ(listener, "0100007F");  // 127.0.0.1, nothing wider
  EXPECT_NE(log.find("qo.transport.netserver: waiting for tcp client on port 31314\n"), std::string::npos) << log;
  EXPECT_NE(log.find("qo.transport.netserver: client gained - 127.0.0.1:"), std::string::npos) << log;

  testing_qo::StreamReader r(received);
  ASSERT_EQ(r.error, "");
  auto scopes = r.ofType(qo::events::kScopeEntered);
  ASSERT_EQ(scopes.size(), 5000u);
  // The 5000 scopes and four records that the transport adds itself.
  EXPECT_EQ(r.records.size(), 5004u);
  EXPECT_FALSE(net::core::detail::NetworkModules::isRunning());
}

TEST(TcpServerPipeTest, WithoutAClientTheStartGoesOnAndWritesAreDropped) {
  Owned announceIn(sockets::create(AF_INET, SOCK_DGRAM, 0));
  ASSERT_TRUE(sockets::bind(announceIn.s, TcpServerPipe::kAnnouncePort, sockets::kLoopbackAddress));
  testing_output::LogCapture capture;
  auto started = std::chrono::steady_clock::now();
  // With nobody connecting, the constructor returns after its 200 ms. The bounds below check that
  // it waited that long but did not hang.
  auto* pipe = new (gStorage) TcpServerPipe(transport::kListenLocal, 200);
  auto waited = std::chrono::steady_clock::now() - started;
  EXPECT_FALSE(pipe->hasClient());
  EXPECT_GE(waited, std::chrono::milliseconds(200));
  EXPECT_LT(waited, std::chrono::seconds(5));
  ASSERT_TRUE(transport::initialize(transport::kModeBi, pipe));
  qo::profile::enterScope(sys::getImageBase() + 1);
  transport::shutdown();
  std::string log = capture.text();
  EXPECT_NE(log.find("qo.transport.netserver: waiting for tcp client on port 31313\n"), std::string::npos) << log;
  EXPECT_NE(log.find("qo.transport.netserver: no client, profiling stream dropped\n"), std::string::npos) << log;
  // It still announced itself, once, on loopback.
  EXPECT_TRUE(readable(announceIn.s, 0));
  // The listening socket must be gone as well, so that no late client can connect.
  EXPECT_EQ(listenerAddress(TcpServerPipe::kFirstPort), "");
}

TEST(TcpServerPipeTest, AClientThatGoesAwayIsDroppedWithoutASignal) {
  Owned announceIn(sockets::create(AF_INET, SOCK_DGRAM, 0));
  ASSERT_TRUE(sockets::bind(announceIn.s, TcpServerPipe::kAnnouncePort, sockets::kLoopbackAddress));
  testing_threads::FnThread client([&] {
    std::uint8_t buffer[2048];
    std::size_t n = 0;
    if (!readable(announceIn.s, 10000) || !sockets::receive(announceIn.s, buffer, sizeof buffer, n)) return;
    auto port = static_cast<std::uint16_t>(parseAnnounce(Bytes(buffer, buffer + n)).port);
    Owned c(sockets::create(AF_INET, SOCK_STREAM, 0));
    // The socket closes as soon as the lambda returns, so the server gains a client that is
    // already leaving.
    sockets::connect(c.s, sockets::kLoopbackAddress, port);
  });
  client.start();
  testing_output::LogCapture capture;
  auto* pipe = new (gStorage) TcpServerPipe(transport::kListenLocal, 20000);
  client.join();
  ASSERT_TRUE(pipe->hasClient());
  // Larger than a token write, so that the loop soon runs into the closed connection.
  std::uint8_t block[4096] = {};
  // The peer's reset fails a send within a few; the pipe then drops the rest.
  for (int i = 0; i < 1000 && pipe->hasClient(); ++i) {
    pipe->write(block, sizeof block);
    // Gives the peer's reset time to arrive before the next send.
    if (pipe->hasClient()) thread::sleepMs(1);
  }
  EXPECT_FALSE(pipe->hasClient());
  // A write after the loss must simply return; a SIGPIPE here would end the whole test program.
  pipe->write(block, sizeof block);
  // This pipe was never given to the transport, so the test has to end it itself.
  pipe->~TcpServerPipe();
}

}  // namespace
