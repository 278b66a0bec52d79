/*
 * Searches the 36 bytes for a zero before handing them out as text.
 */
#include "online/common/user.h"

#include <cstring>

namespace common {

const char* User::onlineId() const {
  const char* text = reinterpret_cast<const char*>(words);
  return std::memchr(text, 0, kSize) ? text : "";
}

}  // namespace common
