/*
 * Covers the ties between callable objects, their methods, groups and the manager, with calls that
 * run at once. Methods register with their object as they are constructed and fold their names
 * into its signature. Joining a group gives the object an id, and a call then encodes its
 * arguments into a buffer and passes them to the group. The group used here decodes and runs them
 * on the spot, so a test can read the outcome from the object's log. Further tests cover the reuse
 * of ids, objects and groups that end in either order, and the manager's name table and shared
 * buffer.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "core/net/rpc/addressable_base.h"
#include "core/net/rpc/bound_method.h"
#include "core/net/rpc/group.h"
#include "core/net/rpc/manager.h"
#include "core/tests/rpc_test_support.h"

namespace {

using namespace net::rpc;

// The reference for name hashes: CRC-32 of the text without its NUL.
std::uint32_t zlibCrc(const char* text) {
  return static_cast<std::uint32_t>(::crc32(0, reinterpret_cast<const Bytef*>(text), std::strlen(text)));
}

// Runs calls on the spot, decoding exactly what was encoded.
class ImmediateGroup : public Group {
 public:
  using Group::Group;
  // Puts nothing ahead of the arguments, so the reader in deliver can start at the writer's first
  // byte.
  void beginCall(const Method&, PacketWriter&, void*) override {}
  bool deliver(const Method& method, PacketWriter& writer, void* context) override {
    lastContext = context;
    PacketReader reader(writer.begin(), writer.used(), true);
    return const_cast<Method&>(method).invoke(reader);
  }
  void* lastContext = nullptr;
};

// Logs each call as text. The null check in onB is needed because adding a null char pointer to a
// std::string is undefined.
class Pair : public Addressable<Pair> {
 public:
  void onA() { log.push_back("a"); }
  void onB(std::int32_t v, const char* text) {
    log.push_back("b " + std::to_string(v) + " " + (text ? text : "(null)"));
  }

  // Fields are constructed in the order they are declared, so a takes index 0 and b index 1.
  // Swapping the two lines would change both indices and the signature.
  Method0<Pair> a{"a", &Pair::onA};
  Method2<Pair, std::int32_t, const char*> b{"b", &Pair::onB};
  std::vector<std::string> log;
};

class Empty : public Addressable<Empty> {};

// The signature is the XOR of the name hashes, each rotated left by the method's index, so it
// depends on the order of the methods as well as on their names. An object in no group has id -1.
TEST(RpcObjectTest, MethodsTakeIndicesAndSignEachName) {
  Pair p;
  EXPECT_EQ(p.methodCount(), 2u);
  EXPECT_EQ(p.a.index(), 0u);
  EXPECT_EQ(p.b.index(), 1u);
  EXPECT_EQ(p.a.nameHash(), zlibCrc("a"));
  EXPECT_EQ(p.signature(), zlibCrc("a") ^ std::rotl(zlibCrc("b"), 1));
  EXPECT_EQ(p.findMethod(0), &p.a);
  EXPECT_EQ(p.findMethod(1), &p.b);
  EXPECT_EQ(p.findMethod(2), nullptr);
  EXPECT_EQ(p.group(), nullptr);
  EXPECT_EQ(p.id(), -1);
}

// Rotating 0x80000001 by 1 moves the top bit to bit 0 and bit 0 to bit 1, which gives 3. Index 33
// gives the same, since 33 mod 32 is 1.
TEST(RpcObjectTest, SignatureRotationWrapsAt32) {
  EXPECT_EQ(signaturePart(0x80000001u, 0), 0x80000001u);
  EXPECT_EQ(signaturePart(0x80000001u, 1), 0x00000003u);
  EXPECT_EQ(signaturePart(0x80000001u, 33), 0x00000003u);
}

TEST(RpcObjectTest, CallRunsTheBoundMemberWithItsArguments) {
  ImmediateGroup group(4);
  Pair p;
  ASSERT_TRUE(p.joinGroup(group));
  rpctest::LocalBuffer buffer(64);
  int context = 0;
  EXPECT_TRUE(p.b.call(-7, "hi", buffer, &context));
  EXPECT_TRUE(p.b.call(3, nullptr, buffer));
  EXPECT_TRUE(p.a.call(buffer));
  EXPECT_EQ(p.log, (std::vector<std::string>{"b -7 hi", "b 3 (null)", "a"}));
  // A call without a context hands null to the group, so the pointer from the first call does not
  // linger.
  EXPECT_EQ(group.lastContext, nullptr);
}

TEST(RpcObjectTest, CallsThatCannotBeMadeAreRefused) {
  Pair p;
  rpctest::LocalBuffer buffer(8);
  EXPECT_FALSE(p.a.call(buffer));  // in no group

  ImmediateGroup group(1);
  ASSERT_TRUE(p.joinGroup(group));
  // The arguments need 28 bytes: 4 for the number, a presence byte, 22 characters and the NUL.
  // With only 8 there, the call fails and the member does not run on cut-off arguments.
  EXPECT_FALSE(p.b.call(1, "longer than the buffer", buffer));
  EXPECT_TRUE(p.log.empty());
}

// Ids count from 1, and an id that was given back goes to the next object that joins. A refused
// join changes nothing: c keeps id -1, and a stays in its slot. The last leaveGroup matters
// because b's old id now belongs to c, which must not be thrown out.
TEST(RpcObjectTest, GroupHandsOutIdsAndReusesThem) {
  ImmediateGroup group(2);
  Empty a, b, c;
  ASSERT_TRUE(a.joinGroup(group));
  ASSERT_TRUE(b.joinGroup(group));
  EXPECT_EQ(a.id(), 1);
  EXPECT_EQ(b.id(), 2);
  EXPECT_EQ(a.group(), &group);
  EXPECT_FALSE(c.joinGroup(group));  // full
  EXPECT_EQ(c.id(), -1);
  EXPECT_FALSE(a.joinGroup(group));  // already a member

  EXPECT_EQ(group.getMember(1), &a);
  EXPECT_EQ(group.getMember(2), &b);
  b.leaveGroup();
  EXPECT_EQ(b.id(), -1);
  EXPECT_EQ(b.group(), nullptr);
  EXPECT_EQ(group.getMember(2), nullptr);  // a free slot is no member
  ASSERT_TRUE(c.joinGroup(group));
  EXPECT_EQ(c.id(), 2);
  EXPECT_EQ(group.getMember(2), &c);
  b.leaveGroup();  // not a member: nothing happens
  EXPECT_EQ(group.getMember(2), &c);
}

// A group that ends first detaches its members, so e keeps no dangling pointer and can join
// another group. The same happens at the end of the test, where next is destroyed before e.
TEST(RpcObjectTest, MembersOutliveTheirGroupSafely) {
  Empty e;
  {
    ImmediateGroup group(1);
    ASSERT_TRUE(e.joinGroup(group));
  }
  EXPECT_EQ(e.group(), nullptr);
  EXPECT_EQ(e.id(), -1);
  ImmediateGroup next(1);
  EXPECT_TRUE(e.joinGroup(next));
}

// Ids 1 and 3 are in range but name empty slots, 0 and 4 lie just outside, and 1 << 40 does not
// fit in 32 bits. A group may have no slots at all, and then a join is refused.
TEST(RpcObjectTest, IdsOutsideTheGroupNameNoMember) {
  ImmediateGroup group(3);
  for (std::uint64_t id : {0ull, 1ull, 3ull, 4ull, 1ull << 40}) EXPECT_EQ(group.getMember(id), nullptr) << id;
  ImmediateGroup none(0);
  Empty e;
  EXPECT_FALSE(e.joinGroup(none));
}

// The object's destructor gives its slot back, so the group is left with no pointer to a dead
// member and its only slot can be taken again.
TEST(RpcObjectTest, DestroyedMemberLeavesItsGroup) {
  ImmediateGroup group(1);
  {
    Empty e;
    ASSERT_TRUE(e.joinGroup(group));
  }
  EXPECT_EQ(group.getMember(1), nullptr);
  Empty next;
  EXPECT_TRUE(next.joinGroup(group));
}

// The table holds two names. Refused registrations take up no place, so two still fit after the
// four failures. Lookup compares the whole name with its case, and unregisterGroup returns the
// group it removed, or null when the name is not there.
TEST(RpcObjectTest, ManagerRegistryRefusesWhatItCannotHold) {
  Manager manager(2, 128);
  ImmediateGroup g1(1), g2(1), g3(1);
  // The longest name accepted has kNameSize - 1 characters; one of kNameSize is refused.
  const std::string longest(Manager::kNameSize - 1, 'x');
  const std::string tooLong(Manager::kNameSize, 'x');
  EXPECT_FALSE(manager.registerGroup(tooLong.c_str(), &g1));
  EXPECT_FALSE(manager.registerGroup("", &g1));
  EXPECT_FALSE(manager.registerGroup(nullptr, &g1));
  EXPECT_FALSE(manager.registerGroup("g", nullptr));
  EXPECT_TRUE(manager.registerGroup(longest.c_str(), &g1));
  EXPECT_FALSE(manager.registerGroup(longest.c_str(), &g2));  // duplicate
  EXPECT_TRUE(manager.registerGroup("toLua", &g2));
  EXPECT_FALSE(manager.registerGroup("third", &g3));  // full
  EXPECT_EQ(manager.groupCount(), 2u);

  EXPECT_EQ(manager.findGroup("toLua"), &g2);
  EXPECT_EQ(manager.findGroup("tolua"), nullptr);
  EXPECT_EQ(manager.findGroup("toLu"), nullptr);
  EXPECT_EQ(manager.findGroup(longest.c_str()), &g1);

  EXPECT_EQ(manager.unregisterGroup(longest.c_str()), &g1);
  EXPECT_EQ(manager.unregisterGroup(longest.c_str()), nullptr);
  EXPECT_EQ(manager.findGroup("toLua"), &g2);  // the last entry moved into the gap
  EXPECT_TRUE(manager.registerGroup("third", &g3));
  EXPECT_EQ(manager.findGroup("third"), &g3);
}

// The name is looked up in the manager that exists at the time of the call, so joining fails first
// for want of a manager and then for want of the name.
TEST(RpcObjectTest, JoinByNameGoesThroughTheManager) {
  ImmediateGroup group(2);
  Empty e;
  EXPECT_FALSE(e.joinGroup("toLua"));  // no manager
  Manager manager(4, 64);
  EXPECT_FALSE(e.joinGroup("toLua"));  // not registered
  ASSERT_TRUE(manager.registerGroup("toLua", &group));
  EXPECT_TRUE(e.joinGroup("toLua"));
  EXPECT_EQ(e.group(), &group);
  e.leaveGroup();
  manager.unregisterGroup("toLua");
}

// The shared buffer has memory only while a Manager lives. Each get() locks and needs its own
// release(). Nested calls on one thread return the same memory, so an inner user overwrites what
// the outer one has written.
TEST(RpcObjectTest, ManagerBufferLocksAndNests) {
  EXPECT_EQ(ManagerBuffer::instance().size(), 0u);
  EXPECT_EQ(ManagerBuffer::instance().get(), nullptr);
  {
    Manager manager(1, 256);
    ManagerBuffer& buffer = ManagerBuffer::instance();
    EXPECT_EQ(buffer.size(), 256u);
    std::uint8_t* outer = buffer.get();
    ASSERT_NE(outer, nullptr);
    std::uint8_t* inner = buffer.get();  // the same thread may lock again
    EXPECT_EQ(inner, outer);
    buffer.release(inner);
    buffer.release(outer);

    ImmediateGroup group(1);
    Pair p;
    ASSERT_TRUE(p.joinGroup(group));
    EXPECT_TRUE(p.b.call(5, "through the shared buffer", buffer));
    EXPECT_EQ(p.log, (std::vector<std::string>{"b 5 through the shared buffer"}));
  }
  EXPECT_EQ(ManagerBuffer::instance().size(), 0u);
}

TEST(RpcObjectTest, DestroyingMethodsUndoesTheirSignature) {
  struct Three : Addressable<Three> {
    void f() {}
    Method0<Three> x{"x", &Three::f};
  };
  Three t;
  EXPECT_EQ(t.signature(), zlibCrc("x"));
  {
    // A method built while t is still this thread's object under construction.
    Method0<Three> extra("y", &Three::f);
    // The extra method took index 1, so its hash is rotated by 1. When it is destroyed at the end
    // of the scope, both the count and the signature return to what they were.
    EXPECT_EQ(t.methodCount(), 2u);
    EXPECT_EQ(t.signature(), zlibCrc("x") ^ std::rotl(zlibCrc("y"), 1));
  }
  EXPECT_EQ(t.methodCount(), 1u);
  EXPECT_EQ(t.signature(), zlibCrc("x"));
}

}  // namespace
