#pragma once

#include <cstdint>

#include "core/net/rpc/addressable_base.h"
#include "core/net/rpc/buffer.h"
#include "core/net/rpc/group.h"
#include "core/net/rpc/packet_writer.h"

namespace net::rpc {

class AddressableBase;
class Group;
class PacketReader;

// What one method's name contributes to its object's signature.
std::uint32_t signaturePart(std::uint32_t nameHash, std::uint32_t index);

// A method object, a member of an addressable object. It joins the object
// under construction on this thread and takes the next index.
class Method {
 public:
  explicit Method(const char* name);
  virtual ~Method();
  Method(const Method&) = delete;
  Method& operator=(const Method&) = delete;

  // Reads one call's arguments and runs the member function; false, without
  // running it, when the arguments are malformed.
  virtual bool invoke(PacketReader& reader) = 0;

  AddressableBase* owner() const { return owner_; }
  std::uint32_t index() const { return index_; }
  Method* previous() const { return previous_; }
  std::uint32_t nameHash() const { return nameHash_; }
  const char* name() const { return name_; }

 protected:
  // Encodes a call into the buffer and hands it to the owner's group. False
  // when the owner is in no group, the buffer gives nothing, the call does
  // not fit or the group refuses it. Inline down to the group's own steps:
  // calls are made from every frame and every thread.
  template <typename WriteArguments>
  bool makeCall(Buffer& buffer, void* context, WriteArguments&& writeArguments) const {
    Group* group = owner_ ? owner_->group() : nullptr;
    if (!group) return false;
    std::uint8_t* bytes = buffer.get();
    if (!bytes) return false;
    PacketWriter writer(bytes, buffer.size());
    group->beginCall(*this, writer, context);
    writeArguments(writer);
    bool delivered = writer.ok() && group->deliver(*this, writer, context);
    buffer.release(bytes);
    return delivered;
  }

 private:

  AddressableBase* owner_;
  std::uint32_t index_ = 0;
  Method* previous_ = nullptr;
  std::uint32_t nameHash_;
  const char* name_;
};

}  // namespace net::rpc
