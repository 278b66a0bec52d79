/*
 * Splits the text at its first colon in a local copy, checks the port, and only then resolves the
 * host, so a bad port costs no lookup.
 */
#include "net/core/drivers/address_text.h"

#include <cstring>

#include "core/net/core/sockets.h"

namespace net::core::drivers {

namespace {

bool parsePort(const char* text, std::uint16_t& port) {
  if (!*text) return false;
  std::uint32_t value = 0;
  for (const char* c = text; *c; ++c) {
    if (*c < '0' || *c > '9') return false;
    value = value * 10 + static_cast<std::uint32_t>(*c - '0');
    // Tested after each digit, so the next step reaches at most 65535 * 10 + 9 = 655359 and cannot
    // overflow.
    if (value > 0xFFFF) return false;
  }
  if (value == 0) return false;
  port = static_cast<std::uint16_t>(value);
  return true;
}

}  // namespace

bool parseAddressText(const char* text, std::uint16_t defaultPort, std::uint32_t& address, std::uint16_t& port) {
  if (!text) return false;
  std::size_t length = strnlen(text, kMaxAddressText);
  // 1023 characters and their terminator exactly fill `host`.
  if (length >= kMaxAddressText) return false;
  char host[kMaxAddressText];
  std::memcpy(host, text, length + 1);
  port = defaultPort;
  if (char* colon = std::strchr(host, ':')) {
    *colon = '\0';
    if (!parsePort(colon + 1, port)) return false;
  }
  address = sockets::resolveIPv4(host);
  return address != sockets::kNoAddress;
}

}  // namespace net::core::drivers
