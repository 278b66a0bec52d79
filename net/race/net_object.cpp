/*
 * Keeps an object in the manager's list for its lifetime and derives its network id from a name
 * that can grow only until that id is first read.
 */
#include "net/race/net_object.h"

#include <cstring>

#include "core/crc/crc32.h"
#include "core/cstl/strings.h"
#include "net/race/manager.h"

namespace rk7net {

NetObject::NetObject(const char* name) {
  cstl::copyStringBounded(name_, name ? name : "", kNameCapacity);
  if (Manager* manager = Manager::get()) manager->pushBack(this);
}

NetObject::~NetObject() {
  if (Manager* manager = Manager::get()) manager->remove(this);
}

std::uint32_t NetObject::getNetId() {
  if (!idFixed_) {
    netId_ = crc::crc32(name_);
    idFixed_ = true;
  }
  return netId_;
}

void NetObject::appendToName(const char* text) {
  if (idFixed_ || !text) return;
  std::size_t used = std::strlen(name_);
  std::size_t added = std::strlen(text);
  // With 1000 characters used, 23 more fit beside the NUL; 24 are refused.
  if (added > kNameCapacity - 1 - used) return;
  std::memcpy(name_ + used, text, added + 1);
}

}  // namespace rk7net
