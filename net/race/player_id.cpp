/*
 * Makes a player's id from online-id text, and gives the kept characters back as a terminated
 * string.
 */
#include "net/race/player_id.h"

#include <cstring>

#include "core/crc/crc32.h"

namespace rk7net {

PlayerId PlayerId::fromText(const char* text) {
  PlayerId id;
  if (!text || !*text) return id;
  id.hash = crc::crc32(text);
  std::size_t length = std::strlen(text);
  std::memcpy(id.chars, text, length < kTextSize ? length : kTextSize);
  return id;
}

PlayerId::Text PlayerId::text() const {
  Text out{};
  // A shorter text ends at the zeros that chars started with.
  std::memcpy(out.chars, chars, kTextSize);
  out.chars[kTextSize] = '\0';
  return out;
}

}  // namespace rk7net
