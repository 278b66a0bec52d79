/*
 * Writes and reads the header that stands before a call's arguments. Both functions must keep the
 * same field order and get the same signatures flag, or one field's bytes are taken for another's.
 * After the header, receiveCall leaves the reader at the arguments for invoke.
 */
#include "core/net/rpc/call_header.h"

#include "core/net/rpc/addressable_base.h"
#include "core/net/rpc/group.h"
#include "core/net/rpc/method.h"
#include "core/net/rpc/packet_reader.h"
#include "core/net/rpc/packet_writer.h"

namespace net::rpc {

void writeCallHeader(PacketWriter& writer, const Method& method, bool signatures) {
  writer.refuseRawPointers();
  const AddressableBase* owner = method.owner();
  // An owner outside any group has id -1, which widens to 2^64 - 1 and which getMember refuses as
  // above slotCount.
  writer.writeVarUInt64(static_cast<std::uint64_t>(owner->id()));
  if (signatures) writer.writeU32(owner->signature());
  writer.writeVarUInt64(method.index());
  if (signatures) writer.writeU32(method.nameHash());
}

CallStatus receiveCall(Group& group, PacketReader& reader, bool signatures) {
  std::uint64_t id = reader.readVarUInt64();
  std::uint32_t signature = signatures ? reader.readU32() : 0;
  std::uint64_t index = reader.readVarUInt64();
  std::uint32_t nameHash = signatures ? reader.readU32() : 0;
  if (!reader.ok()) return CallStatus::kTruncated;

  AddressableBase* member = group.getMember(id);
  if (!member) return CallStatus::kNoMember;
  if (signatures && signature != member->signature()) return CallStatus::kBadSignature;
  // The range is tested before narrowing: 0x100000002 would otherwise turn into index 2 and run
  // another method.
  Method* method = index <= 0xFFFFFFFFu ? member->findMethod(static_cast<std::uint32_t>(index)) : nullptr;
  if (!method) return CallStatus::kNoMethod;
  if (signatures && nameHash != method->nameHash()) return CallStatus::kBadNameHash;
  return method->invoke(reader) ? CallStatus::kRun : CallStatus::kBadArguments;
}

}  // namespace net::rpc
