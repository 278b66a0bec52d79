// Calls read from a peer's bytes: the first byte says whether signatures are
// on, the rest is one call for a group of two members.
#include <bit>
#include <cstdint>
#include <cstring>

#include "core/net/rpc/addressable_base.h"
#include "core/net/rpc/bound_method.h"
#include "core/net/rpc/call_header.h"
#include "core/net/rpc/group.h"

namespace {

// Both overrides are stubs: beginCall leaves the writer untouched and deliver answers false, so
// the group sends nothing and serves as the address of incoming calls.
class Receiving : public net::rpc::Group {
 public:
  Receiving() : Group(2) {}
  void beginCall(const net::rpc::Method&, net::rpc::PacketWriter&, void*) override {}
  bool deliver(const net::rpc::Method&, net::rpc::PacketWriter&, void*) override { return false; }
};

class Target : public net::rpc::Addressable<Target> {
 public:
  // d is cast and e is taken by its bit pattern, so a negative number or a NaN adds as plain
  // unsigned bits and overflow wraps; converting such a float by value would be undefined.
  void values(std::uint32_t a, std::uint8_t b, std::uint16_t c, std::int32_t d, float e, bool f) {
    sum += a + b + c + static_cast<std::uint32_t>(d) + std::bit_cast<std::uint32_t>(e) + f;
  }
  // A null text counts as length 0, since strlen needs a terminated string.
  void texts(const char* a, const char* b) { sum += (a ? std::strlen(a) : 0) + (b ? std::strlen(b) : 0); }
  // Adds the number of the address and does not follow it, because it was read from the peer's
  // bytes.
  void pointer(net::rpc::RawPointer p) { sum += reinterpret_cast<std::uintptr_t>(p.address); }

  net::rpc::Method6<Target, std::uint32_t, std::uint8_t, std::uint16_t, std::int32_t, float, bool> m0{
      "values", &Target::values};
  net::rpc::Method2<Target, const char*, const char*> m1{"texts", &Target::texts};
  net::rpc::Method1<Target, net::rpc::RawPointer> m2{"pointer", &Target::pointer};
  std::uint64_t sum = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Receiving group;
  static Target first, second;
  // Joined once for the whole process, so the group, both targets and their sums carry over from
  // one input to the next.
  static bool joined = first.joinGroup(group) && second.joinGroup(group);
  if (!joined || size == 0) return 0;
  net::rpc::PacketReader reader(data + 1, size - 1);
  // Just the lowest bit counts: 0x02 turns signatures off, 0x03 turns them on.
  net::rpc::receiveCall(group, reader, data[0] & 1);
  return 0;
}
