/*
 * Tests the socket wrappers against real sockets on the loopback address, without help from
 * another process or thread. Most cases start from a connected TCP pair, send or change something
 * on one end and look at the other end or at the system's own view of the descriptor. The cases
 * sit in a table of named functions that one parameterised test runs. The lookup of "localhost"
 * has a separate test, which forks a child because it changes what the file system shows.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "core/net/core/network_modules.h"
#include "core/net/core/socket_set.h"
#include "core/net/core/sockets.h"
#include "core/thread/sleep.h"

namespace {

namespace sockets = net::core::sockets;
using sockets::kInvalidSocket;
using sockets::Socket;

// A connected TCP pair on the loopback address.
struct LoopbackPair {
  Socket client = kInvalidSocket;
  Socket server = kInvalidSocket;

  LoopbackPair() {
    Socket listening = sockets::create(AF_INET, SOCK_STREAM, 0);
    std::uint32_t address = 0;
    std::uint16_t port = 0;
    // Binding to port 0 lets the system choose a free port, which is then read back for the client
    // to connect to. This keeps runs from colliding over a fixed number.
    if (!sockets::bind(listening, 0, sockets::kLoopbackAddress) || !sockets::listen(listening, 0) ||
        !sockets::getLocalAddress(listening, address, port))
      ADD_FAILURE() << "no loopback listener";
    client = sockets::create(AF_INET, SOCK_STREAM, 0);
    // The system completes the connection while it waits in the listener's queue, so connect() can
    // return before accept() is called and one thread is enough.
    EXPECT_TRUE(sockets::connect(client, sockets::kLoopbackAddress, port));
    server = sockets::accept(listening);
    // The accepted connection does not depend on the listener.
    sockets::close(listening);
  }
  ~LoopbackPair() {
    closeClient();
    closeServer();
  }
  void closeClient() {
    if (client != kInvalidSocket) sockets::close(client);
    // Marks the socket as closed, so the destructor does not close it again after a test did. By
    // then the system might have given the same number to another descriptor.
    client = kInvalidSocket;
  }
  void closeServer() {
    if (server != kInvalidSocket) sockets::close(server);
    server = kInvalidSocket;
  }
};

// Reads exactly n bytes or gives up after a quiet second.
std::string receiveBytes(Socket s, std::size_t n) {
  std::string out;
  sockets::SocketSet set;
  // No user data is needed, since with one socket the number of ready ones says enough.
  set.add(s, nullptr);
  void* ready[1];
  char buffer[65536];
  // The second counts anew for each wait and not for the whole transfer. If it runs out, the text
  // gathered so far is returned and the caller's comparison fails.
  while (out.size() < n && set.waitReadable(1000, ready) == 1) {
    std::size_t got = 0;
    if (!sockets::receive(s, buffer, sizeof buffer, got) || got == 0) break;
    out.append(buffer, got);
  }
  return out;
}

struct SocketCase {
  const char* name;
  std::function<void()> run;
};
// Lets the test framework print a case by its name instead of dumping its bytes.
void PrintTo(const SocketCase& c, std::ostream* os) { *os << c.name; }

std::vector<SocketCase> socketCases() {
  return {
      {"ThreeDescriptorsArriveWhole",
       [] {
         LoopbackPair p;
         std::string middle(200000, 'm');
         // A repeating alphabet instead of one letter, so that missing or displaced bytes change
         // the text.
         for (std::size_t i = 0; i < middle.size(); ++i) middle[i] = static_cast<char>('a' + i % 26);
         sockets::Buffer pieces[] = {{3, "abc"}, {middle.size(), middle.data()}, {4, "wxyz"}};
         // The sum is 3 + 200000 + 4 = 200007 bytes. Reading begins only after the send has
         // returned, so the system's buffers have to hold all of it.
         EXPECT_EQ(sockets::send(p.client, pieces, 3), static_cast<long long>(7 + middle.size()));
         EXPECT_EQ(receiveBytes(p.server, 7 + middle.size()), "abc" + middle + "wxyz");
       }},
      {"FullNonBlockingBufferGivesAPartialCount",
       [] {
         LoopbackPair p;
         // Small buffers on both ends make sure that the 1048577 bytes offered below cannot all
         // fit.
         sockets::setSendBufferSize(p.client, 4096);
         sockets::setReceiveBufferSize(p.server, 4096);
         // A blocking socket would wait here for a reader that never comes.
         ASSERT_TRUE(sockets::setNonBlocking(p.client, true));
         std::vector<char> big(1 << 20, 'x');
         sockets::Buffer pieces[] = {{big.size() / 2, big.data()}, {big.size() / 2, big.data()}, {1, "!"}};
         long long sent = sockets::send(p.client, pieces, 3);
         EXPECT_GT(sent, 0);
         EXPECT_LT(sent, static_cast<long long>(big.size() + 1));
         // Nothing more fits: nothing is sent, and that is no error.
         EXPECT_EQ(sockets::send(p.client, pieces, 3), 0);
       }},
      {"SendToAClosedPeerFailsWithoutASignal",
       [] {
         LoopbackPair p;
         p.closeServer();
         sockets::Buffer piece{5, "hello"};
         long long result = 0;
         // The first send may still be taken; the peer's reset fails a later one.
         for (int i = 0; i < 100 && result >= 0; ++i) {
           // A signal for the broken connection would by default end the whole test process, so
           // reaching the check below is part of the proof.
           result = sockets::send(p.client, &piece, 1);
           // Up to 100 rounds of 10 ms give the reset about a second to arrive.
           if (result >= 0) thread::sleepMs(10);
         }
         EXPECT_EQ(result, -1);
       }},
      {"ReceiveFromAClosedPeerIsFalseWithZero",
       [] {
         LoopbackPair p;
         p.closeClient();
         char buffer[16];
         // Starts at a value that is neither right nor likely, so a 0 afterwards must have been
         // written by the call.
         std::size_t got = 99;
         // The result separates two cases that both give 0 bytes: false for a closed peer, true
         // when there is merely nothing to read yet.
         EXPECT_FALSE(sockets::receive(p.server, buffer, sizeof buffer, got));
         EXPECT_EQ(got, 0u);
       }},
      {"ReceiveWithNothingWaitingIsTrueWithZero",
       [] {
         LoopbackPair p;
         // Without this the call would block, as nobody sends anything.
         ASSERT_TRUE(sockets::setNonBlocking(p.server, true));
         char buffer[16];
         std::size_t got = 99;
         EXPECT_TRUE(sockets::receive(p.server, buffer, sizeof buffer, got));
         EXPECT_EQ(got, 0u);
       }},
      {"PeerAddressTextIsThePeersOwnAddress",
       [] {
         LoopbackPair p;
         std::uint32_t address = 0;
         std::uint16_t port = 0;
         // The server's peer is the client, so the expected text is built from the client's own
         // local address.
         ASSERT_TRUE(sockets::getLocalAddress(p.client, address, port));
         EXPECT_EQ(address, sockets::kLoopbackAddress);
         std::string expected = "127.0.0.1:" + std::to_string(port);
         char text[128];
         EXPECT_EQ(sockets::getPeerAddressText(p.server, text, sizeof text), static_cast<int>(expected.size()));
         EXPECT_EQ(std::string(text), expected);
         // The smallest size that works: the text plus its terminator.
         EXPECT_EQ(sockets::getPeerAddressText(p.server, text, expected.size() + 1), static_cast<int>(expected.size()));
         // Too short, also where the dotted address alone would fit: -1 and nothing written past the size.
         for (std::size_t size : {std::size_t{10}, std::size_t{13}, expected.size()}) {
           char guarded[64];
           std::memset(guarded, '#', sizeof guarded);
           EXPECT_EQ(sockets::getPeerAddressText(p.server, guarded, size), -1) << size;
           EXPECT_EQ(std::string(guarded + size, guarded + sizeof guarded), std::string(sizeof guarded - size, '#'));
         }
         EXPECT_EQ(sockets::getPeerAddressText(kInvalidSocket, text, sizeof text), -1);
       }},
      {"OptionsReachTheSocket",
       [] {
         LoopbackPair p;
         // Asks the system directly, so the setters are not checked by code of their own library.
         auto option = [](Socket s, int level, int name) {
           int value = 0;
           socklen_t length = sizeof value;
           getsockopt(s, level, name, &value, &length);
           return value;
         };
         ASSERT_TRUE(sockets::setNoDelay(p.client, true));
         EXPECT_NE(option(p.client, IPPROTO_TCP, TCP_NODELAY), 0);
         ASSERT_TRUE(sockets::setReuseAddress(p.client, true));
         EXPECT_NE(option(p.client, SOL_SOCKET, SO_REUSEADDR), 0);
         ASSERT_TRUE(sockets::setReceiveBufferSize(p.client, 8192));
         // At least, not equal: Linux doubles the requested buffer size for its own bookkeeping.
         EXPECT_GE(option(p.client, SOL_SOCKET, SO_RCVBUF), 8192);
         ASSERT_TRUE(sockets::setSendBufferSize(p.client, 8192));
         EXPECT_GE(option(p.client, SOL_SOCKET, SO_SNDBUF), 8192);
         // Broadcast has a meaning for datagram sockets only, so the TCP pair will not do here.
         Socket udp = sockets::create(AF_INET, SOCK_DGRAM, 0);
         ASSERT_TRUE(sockets::setBroadcast(udp, true));
         EXPECT_NE(option(udp, SOL_SOCKET, SO_BROADCAST), 0);
         EXPECT_TRUE(sockets::setNonBlocking(udp, true));
         EXPECT_TRUE(fcntl(udp, F_GETFL) & O_NONBLOCK);
         EXPECT_TRUE(sockets::setNonBlocking(udp, false));
         EXPECT_FALSE(fcntl(udp, F_GETFL) & O_NONBLOCK);
         sockets::close(udp);
         EXPECT_FALSE(sockets::setNoDelay(kInvalidSocket, true));
         EXPECT_FALSE(sockets::close(kInvalidSocket));
       }},
      {"LocalAddressOfNoSocketIsAllOnes",
       [] {
         std::uint32_t address = 0;
         std::uint16_t port = 0;
         // Both outputs are overwritten on failure as well; they start at 0 so that the change
         // shows.
         EXPECT_FALSE(sockets::getLocalAddress(kInvalidSocket, address, port));
         EXPECT_EQ(address, 0xFFFFFFFFu);
         EXPECT_EQ(port, 0xFFFF);
       }},
      {"ResolvesDottedAddressesAndLocalhost",
       [] {
         EXPECT_EQ(sockets::resolveIPv4("127.0.0.1"), 0x7F000001u);
         // The first part of the address lands in the highest byte, whatever the machine's own
         // byte order: 10, 1, 2, 3 becomes 0x0A010203.
         EXPECT_EQ(sockets::resolveIPv4("10.1.2.3"), 0x0A010203u);
         EXPECT_EQ(sockets::resolveIPv4("localhost"), 0x7F000001u);
         EXPECT_EQ(sockets::resolveIPv4(nullptr), sockets::kNoAddress);
       }},
      {"SocketsAreClosedOnExec",
       [] {
         Socket s = sockets::create(AF_INET, SOCK_DGRAM, 0);
         ASSERT_NE(s, kInvalidSocket);
         // Without this flag a program started from this process would inherit the socket and
         // could keep the connection open.
         EXPECT_TRUE(fcntl(s, F_GETFD) & FD_CLOEXEC);
         EXPECT_TRUE(sockets::close(s));
         LoopbackPair p;
         // Checked separately because this socket comes from accept() and not from create().
         EXPECT_TRUE(fcntl(p.server, F_GETFD) & FD_CLOEXEC);
       }},
      {"ADatagramGoesToTheAddressItIsGiven",
       [] {
         Socket receiver = sockets::create(AF_INET, SOCK_DGRAM, 0);
         std::uint32_t address = 0;
         std::uint16_t port = 0;
         ASSERT_TRUE(sockets::bind(receiver, 0, sockets::kLoopbackAddress));
         ASSERT_TRUE(sockets::getLocalAddress(receiver, address, port));
         Socket sender = sockets::create(AF_INET, SOCK_DGRAM, 0);
         sockets::Buffer pieces[] = {{2, "ab"}, {3, "cde"}};
         // Given an explicit address, the call sends there, so no broadcast is needed for the
         // test. Both pieces count towards the result, 2 + 3 = 5.
         EXPECT_EQ(sockets::sendBroadcast(sender, pieces, 2, port, sockets::kLoopbackAddress), 5);
         EXPECT_EQ(receiveBytes(receiver, 5), "abcde");
         sockets::close(sender);
         sockets::close(receiver);
       }},
      {"ASetHoldsSixtyFourSockets",
       [] {
         sockets::SocketSet set;
         // Only the addresses of these elements are used, as tags to recognise, so they need no
         // values.
         int values[65];
         // The numbers need not be open sockets, since the set merely stores them here. Its
         // capacity is 64, so the last add has no effect.
         for (int i = 0; i < 65; ++i) set.add(1000 + i, &values[i]);
         EXPECT_EQ(set.count(), 64u);
         EXPECT_EQ(set.socket(63), 1063);
         // remove() returns the index at which the socket stood, or the count when it is not
         // found.
         EXPECT_EQ(set.remove(1064), 64u);  // the 65th was never added
         EXPECT_EQ(set.count(), 64u);
         EXPECT_EQ(set.remove(1005), 5u);
         EXPECT_EQ(set.count(), 63u);
         // The last entry moved into the gap together with its user data, so removing does not
         // keep the order and an index held by a caller may now mean another socket.
         EXPECT_EQ(set.socket(5), 1063);
         EXPECT_EQ(set.userData(5), &values[63]);
         set.clear();
         EXPECT_EQ(set.count(), 0u);
       }},
      {"WaitReadableNamesTheReadySockets",
       [] {
         LoopbackPair a, b, c;
         sockets::SocketSet set;
         int tags[3];
         set.add(a.server, &tags[0]);
         set.add(b.server, &tags[1]);
         set.add(c.server, &tags[2]);
         void* ready[3] = {};
         // Nothing has been sent, so the wait runs out after 10 ms and reports no socket.
         EXPECT_EQ(set.waitReadable(10, ready), 0u);
         sockets::Buffer piece{1, "x"};
         sockets::send(c.client, &piece, 1);
         b.closeClient();  // an end of stream is readable too
         EXPECT_EQ(set.waitReadable(1000, ready), 2u);
         // The tags come in the order of the set and not of the events: c was sent to first, yet b
         // stands before it.
         EXPECT_EQ(ready[0], &tags[1]);
         EXPECT_EQ(ready[1], &tags[2]);
       }},
      {"TwoAcquiresAndOneReleaseKeepTheModules",
       [] {
         using net::core::detail::NetworkModules;
         ASSERT_NE(NetworkModules::acquire(), nullptr);
         ASSERT_NE(NetworkModules::acquire(), nullptr);
         // One holder is left after this release, so the modules must still run; only the second
         // release stops them.
         NetworkModules::release();
         EXPECT_TRUE(NetworkModules::isRunning());
         NetworkModules::release();
         EXPECT_FALSE(NetworkModules::isRunning());
       }},
  };
}

class SocketTest : public testing::TestWithParam<SocketCase> {};

TEST_P(SocketTest, OnLoopback) { GetParam().run(); }

// The names become part of the test names, so a new case needs a unique one made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Wrappers, SocketTest, testing::ValuesIn(socketCases()),
                         [](const testing::TestParamInfo<SocketCase>& info) { return std::string(info.param.name); });

// A minimal system has no hosts file: "localhost" must not need it. The child
// hides the hosts file and the name servers in a mount namespace of its own.
TEST(SocketResolveTest, LocalhostNeedsNoHostsFile) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Making the mounts private first keeps the ones below from spreading back to the rest of the
    // system. This needs privileges; exit code 2 reports that they are missing.
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) _exit(2);
    // With /dev/null bound over it, the file reads as empty.
    if (access("/etc/hosts", F_OK) == 0 && mount("/dev/null", "/etc/hosts", nullptr, MS_BIND, nullptr) != 0) _exit(2);
    if (access("/etc/resolv.conf", F_OK) == 0) mount("/dev/null", "/etc/resolv.conf", nullptr, MS_BIND, nullptr);
    bool loopback = sockets::resolveIPv4("localhost") == sockets::kLoopbackAddress &&
                    sockets::resolveIPv4("LocalHost") == sockets::kLoopbackAddress;
    // _exit() leaves out the exit handlers and the buffered output that the child copied from the
    // test process.
    _exit(loopback ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // An exit code exists only if the child ended normally and not by a signal, so this has to be
  // asked first.
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "no mount namespace of its own for the test";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
