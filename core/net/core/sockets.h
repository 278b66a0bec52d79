#pragma once

#include <cstddef>
#include <cstdint>

// Thin wrappers over the POSIX socket calls. Addresses and ports cross them in
// host byte order. Every descriptor is close-on-exec, and no send raises SIGPIPE.
namespace net::core::sockets {

using Socket = int;
inline constexpr Socket kInvalidSocket = -1;

inline constexpr std::uint32_t kAnyAddress = 0;             // 0.0.0.0
inline constexpr std::uint32_t kLoopbackAddress = 0x7F000001;  // 127.0.0.1
inline constexpr std::uint32_t kBroadcastAddress = 0xFFFFFFFF;
// What resolveIPv4 answers for a name it cannot resolve.
inline constexpr std::uint32_t kNoAddress = 0xFFFFFFFF;

// One piece of a gathered send.
struct Buffer {
  std::size_t length;
  const void* data;
};

Socket create(int family, int type, int protocol);
Socket accept(Socket listening);
bool close(Socket s);

bool setNonBlocking(Socket s, bool on);
bool setBroadcast(Socket s, bool on);
bool setNoDelay(Socket s, bool on);
// Lets a listener bind its port while old connections of it linger in TIME_WAIT.
bool setReuseAddress(Socket s, bool on);
bool setReceiveBufferSize(Socket s, int bytes);
bool setSendBufferSize(Socket s, int bytes);

bool bind(Socket s, std::uint16_t port, std::uint32_t address = kAnyAddress);
// A backlog of 0 is the system's maximum.
bool listen(Socket s, int backlog);
bool connect(Socket s, std::uint32_t address, std::uint16_t port);

// Sends the pieces in order and answers the bytes sent, or -1 on an error. A
// blocking socket sends them whole; a non-blocking one stops where the system
// would block, so the count may fall short.
long long send(Socket s, const Buffer* buffers, std::size_t count);
// The same as one datagram to the port of the address, by default every host
// of the local network.
long long sendBroadcast(Socket s, const Buffer* buffers, std::size_t count, std::uint16_t port,
                        std::uint32_t address = kBroadcastAddress);

// True with the count of bytes read; true with 0 when nothing is waiting on a
// non-blocking socket; false with 0 when the peer closed or the call failed.
bool receive(Socket s, void* buffer, std::size_t size, std::size_t& received);

// False, with the address 0xFFFFFFFF and the port 0xFFFF, on failure.
bool getLocalAddress(Socket s, std::uint32_t& address, std::uint16_t& port);
// Writes "a.b.c.d:port" and answers its length, or -1 when the peer cannot be
// read or the text with its terminator does not fit.
int getPeerAddressText(Socket s, char* text, std::size_t size);
// A dotted address, the loopback address for "localhost", else the first
// IPv4 address of the host name; kNoAddress when neither.
std::uint32_t resolveIPv4(const char* host);

}  // namespace net::core::sockets
