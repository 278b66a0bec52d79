#pragma once

#include <cstdint>

namespace net::rpc {

class Group;
class Method;
class PacketReader;
class PacketWriter;

// What became of a call read from a peer's bytes.
enum class CallStatus : std::uint8_t {
  kRun,
  kTruncated,     // the header runs past the end of the bytes
  kNoMember,      // the id names no member of the group
  kBadSignature,  // the member's signature differs from the caller's
  kNoMethod,      // the index names no method of the member
  kBadNameHash,   // the method's name differs from the caller's
  kBadArguments,  // the arguments are malformed or run past the end
};

// The header of a call that leaves the process: the owner's id, with
// signatures its signature, the method's index, with signatures its name
// hash. Such a call carries no raw pointers.
void writeCallHeader(PacketWriter& writer, const Method& method, bool signatures);

// Reads one call with that header and runs it on its member. A call that is
// not kRun has run nothing.
CallStatus receiveCall(Group& group, PacketReader& reader, bool signatures);

}  // namespace net::rpc
