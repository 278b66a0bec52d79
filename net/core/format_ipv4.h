#pragma once

#include <cstdint>

namespace net::core {

// "a.b.c.d" of an address in host byte order, most significant byte first;
// false, with nothing written past the buffer, when it does not fit.
bool formatIPv4(std::uint32_t address, char* buffer, unsigned size);
// The same followed by ":port"; the length, or -1 when it does not fit.
int formatIPv4WithPort(std::uint32_t address, std::uint16_t port, char* buffer, unsigned size);

}  // namespace net::core
