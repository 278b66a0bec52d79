#pragma once

#include <cstdint>

namespace net::core::drivers {

// Texts the socket drivers connect by are shorter than this.
inline constexpr unsigned kMaxAddressText = 1024;

// "host" or "host:port": the host a dotted address or a name of the system's
// resolver, the port decimal digits from 1 to 65535, the default port without
// one. Address and port in host byte order; false for anything else.
bool parseAddressText(const char* text, std::uint16_t defaultPort, std::uint32_t& address, std::uint16_t& port);

}  // namespace net::core::drivers
