/*
 * Compares settings with the numbers first, so the host names are read only when those match; a
 * difference in flags alone makes two settings unequal.
 */
#include "net/console_network/settings.h"

#include <cstring>

#include "core/cstl/strings.h"

namespace con {

bool SETTINGS::equals(const SETTINGS& other) const {
  return flags == other.flags && transport == other.transport && role == other.role && address == other.address &&
         port == other.port && maxMessage == other.maxMessage &&
         cstl::compareNoCaseN(hostName, other.hostName, sizeof hostName) == 0;
}

}  // namespace con
