#pragma once

#include <cstdint>

#include "core/cstl/exclusive_bidirectional_list.h"

namespace rk7net {

class ByteStream;

// Every networked object is a car's controller, and a car's state record is
// this long; a state packet's records carry no length of their own.
inline constexpr std::uint32_t kCarStateRecordSize = 36;

// An object whose state travels in the race's state packets. It is in the
// race manager's list while it lives (when a manager exists at its making);
// its network id is the CRC-32 of its name, fixed the first time it is asked.
class NetObject : public cstl::ExclusiveBidirectionalList<NetObject>::Item {
 public:
  static constexpr std::uint32_t kNameCapacity = 1024;

  // A name of kNameCapacity characters or more keeps its first kNameCapacity - 1.
  explicit NetObject(const char* name);
  virtual ~NetObject();
  NetObject(const NetObject&) = delete;
  NetObject& operator=(const NetObject&) = delete;

  virtual bool wantsToSend() { return false; }
  virtual void writeState(ByteStream&) {}
  // The stream holds this object's record and nothing after it.
  virtual void readState(ByteStream&) {}

  std::uint32_t getNetId();
  // Appends while the id is not yet fixed; a text that would not fit whole
  // appends nothing, so two names never end up the same by a cut.
  void appendToName(const char* text);
  const char* name() const { return name_; }

 private:
  char name_[kNameCapacity] = {};
  std::uint32_t netId_ = 0;
  bool idFixed_ = false;
};

}  // namespace rk7net
