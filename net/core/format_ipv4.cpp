/*
 * Writes IPv4 addresses as dotted text, shifting out one byte at a time.
 */
#include "net/core/format_ipv4.h"

#include <cstdio>

namespace net::core {

namespace {

int fitted(int n, unsigned size) { return n >= 0 && static_cast<unsigned>(n) < size ? n : -1; }

}  // namespace

bool formatIPv4(std::uint32_t a, char* buffer, unsigned size) {
  return fitted(std::snprintf(buffer, size, "%u.%u.%u.%u", a >> 24, (a >> 16) & 0xFF, (a >> 8) & 0xFF, a & 0xFF),
                size) >= 0;
}

int formatIPv4WithPort(std::uint32_t a, std::uint16_t port, char* buffer, unsigned size) {
  return fitted(std::snprintf(buffer, size, "%u.%u.%u.%u:%u", a >> 24, (a >> 16) & 0xFF, (a >> 8) & 0xFF, a & 0xFF,
                              static_cast<unsigned>(port)),
                size);
}

}  // namespace net::core
