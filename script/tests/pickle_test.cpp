/*
 * Checks the binary pickling of Lua values: Saver writing through the compact and full writers,
 * pickle_load and Loader reading back, and the cursors underneath. The fixture registers a C++
 * vector as a memory block and gives Lua its address as the global `buffer`, since a bare address
 * has no length to check against. Later tests shrink the block to 8 bytes or feed in hand-built
 * streams, to show that access ends at the last byte and that malformed data raises an error.
 */
#include <malloc.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "app/gprj/config_flags.h"
#include "script/lua/wrap/memory_blocks.h"
#include "script_fixture.h"

namespace {

using scripttest::ScriptTest;

class PickleTest : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    start();
    // Exactly the block's bytes: ASan sees any read or write past them.
    block_.assign(256, 0xEE);
    expose(block_.data(), block_.size());
  }
  void TearDown() override {
    // Withdrawn here, while the vector still exists, so that no registration outlives its bytes.
    lua::wrap::unregisterMemoryBlock(exposed_);
    ScriptTest::TearDown();
  }
  // Sets the global "buffer" to a light user data over a registered block.
  void expose(std::uint8_t* data, std::size_t size) {
    lua::wrap::unregisterMemoryBlock(exposed_);
    lua::wrap::registerMemoryBlock(data, size);
    exposed_ = data;
    lua_pushlightuserdata(L(), data);
    lua_setglobal(L(), "buffer");
  }
  std::vector<std::uint8_t> bytes(std::size_t n) const { return {block_.begin(), block_.begin() + n}; }

  std::vector<std::uint8_t> block_;
  const void* exposed_ = nullptr;
};

// The float's four bytes in the machine's own order, which is how the writers store numbers.
std::vector<std::uint8_t> floatBytes(float f) {
  std::uint8_t b[4];
  std::memcpy(b, &f, 4);
  return {b, b + 4};
}

TEST_F(PickleTest, TheCompactFormOfATable) {
  ASSERT_TRUE(run("w = CompactBinaryDataWriter(buffer) Saver({a = true}):dump(w) size = w:getSizeWritten()"));
  // The compact form opens with a 0 byte, where the full form starts straight with a spelled-out
  // label such as "table". One-letter labels follow, each closed by a NUL: 't' with the pair count
  // as a float, 's' with the key "a", and 'b' with one byte for true. That makes 3 + 4 + 7 = 14
  // bytes.
  std::vector<std::uint8_t> expected = {0x00, 't', 0};
  for (std::uint8_t b : floatBytes(1.0f)) expected.push_back(b);
  for (std::uint8_t b : {'s', '\0', 'a', '\0', 'b', '\0', '\1'}) expected.push_back(b);
  EXPECT_EQ(eval("size"), std::to_string(expected.size()));
  EXPECT_EQ(bytes(expected.size()), expected);
  ASSERT_TRUE(run("t = pickle_load(pickle.DataReader.new_local(buffer))"));
  EXPECT_EQ(eval("t.a"), "true");
}

TEST_F(PickleTest, TheFullFormRoundTripsThroughFloat) {
  ASSERT_TRUE(run("w = BinaryDataWriter(buffer) Saver({a = true, n = 0.1, s = 'text', t = {1, 2}}):dump(w)"));
  EXPECT_EQ(std::string(block_.begin(), block_.begin() + 6), std::string("table\0", 6));
  ASSERT_TRUE(run("t = pickle_load(pickle.DataReader.new_local(buffer)) "
                  "u = Loader(BinaryDataReader(buffer)):load()"));
  // Numbers are stored as 4-byte floats, so 0.1 comes back as the float nearest to it, widened to
  // a double, and would not equal Lua's own 0.1.
  lua_pushnumber(L(), 0.1f);
  lua_setglobal(L(), "tenth");
  for (const char* name : {"t", "u"}) {
    std::string v = name;
    EXPECT_EQ(eval(v + ".a"), "true");
    EXPECT_EQ(eval(v + ".n == tenth"), "true") << eval(v + ".n");
    EXPECT_EQ(eval(v + ".s"), "text");
    EXPECT_EQ(eval(v + ".t[2]"), "2");
  }
}

TEST_F(PickleTest, WriterAndReaderPrimitives) {
  // The writer ends at 9: 4 bytes for the number, 1 for the boolean, 3 for "hi" with its NUL, and
  // 1 for the version. Setting w.current to 1 does not disturb the reader, which has its own
  // position and starts at 0.
  ASSERT_TRUE(run("w = pickle.DataWriter.new_local(buffer) w:writeNumber(1.5) w:writeBoolean(0) "
                  "w:writeNullTerminatedString('hi') w:writeVersion() at = w.current w.current = 1 "
                  "r = pickle.DataReader.new(buffer) n = r:readNumber() b = r:readBoolean() s = r:readNullTerminatedString() "
                  "r:delete()"));
  EXPECT_EQ(eval("at"), "9");
  EXPECT_EQ(eval("w.current"), "1");
  EXPECT_EQ(eval("n"), "1.5");
  EXPECT_EQ(eval("b"), "true");  // Lua truth: 0 is true
  EXPECT_EQ(eval("s"), "hi");
  EXPECT_EQ(eval("w.other"), "nil");
  EXPECT_NE(eval("select(2, pcall(r.readNumber, r))").find("was deleted"), std::string::npos);
}

TEST_F(PickleTest, NoBufferGivesNil) {
  int local = 0;
  // A light user data is an address without a length. With no registered block behind it there is
  // no bound to keep, so no cursor is made.
  lua_pushlightuserdata(L(), &local);
  lua_setglobal(L(), "unregistered");
  EXPECT_EQ(eval("pickle.DataWriter.new(unregistered)"), "nil");
  EXPECT_EQ(eval("pickle.DataReader.new_local(nil)"), "nil");
  EXPECT_EQ(eval("pickle.DataReader.new_local('text')"), "nil");
  // The bytes of a box or of a library's object are pointers: no writer goes over them.
  EXPECT_EQ(eval("pickle.DataWriter.new_local(lua.wrap.Messenger.new_local())"), "nil");
  EXPECT_EQ(eval("pickle.DataWriter.new_local(newproxy(true))"), "nil");
}

// A box stays a box whatever its metatable: stripped of it, it still gives no
// cursor over the pointer it holds.
TEST_F(PickleTest, ABoxWithoutItsMetatableIsNoBuffer) {
  // SetUp has already started an interpreter without developer mode, so it is shut down and
  // started again to make the debug functions available.
  lua::system::shutdown();
  gprj::setDeveloperMode(true);
  start();
  gprj::setDeveloperMode(false);
  ASSERT_TRUE(run("m = lua.wrap.Messenger.new_local() r = pickle.DataReader.new_local(newproxy()) "
                  "mm = debug.getmetatable(m) rm = debug.getmetatable(r) "
                  "debug.setmetatable(m, nil) debug.setmetatable(r, nil)"));
  EXPECT_EQ(eval("pickle.DataWriter.new_local(m)"), "nil");
  EXPECT_EQ(eval("pickle.DataWriter.new(r)"), "nil");
  EXPECT_EQ(eval("pickle.DataReader.new_local(m)"), "nil");
  // Given back, so that collecting the boxes frees what they own.
  ASSERT_TRUE(run("debug.setmetatable(m, mm) debug.setmetatable(r, rm)"));
}

// Cursors live in their boxes: made and dropped without delete, they leave
// nothing behind outside the script pool once collected.
TEST_F(PickleTest, CursorsDieWithTheirBoxes) {
  ASSERT_TRUE(run("ud = newproxy() for i = 1, 20000 do pickle.DataWriter.new(ud) pickle.DataReader.new(ud) end "
                  "collectgarbage()"));
  // uordblks counts the bytes malloc has handed out. The round above gets one-time allocations out
  // of the way. After it, 400000 cursors leaking just 8 bytes each would add 3.2 million bytes,
  // well past the 1 MiB allowed.
  std::size_t before = mallinfo2().uordblks;
  ASSERT_TRUE(run("for i = 1, 200000 do pickle.DataWriter.new(ud) pickle.DataReader.new(ud) end collectgarbage()"));
  EXPECT_LT(mallinfo2().uordblks, before + 1024 * 1024);
}

TEST_F(PickleTest, AFullUserDataIsBoundedByItsLength) {
  // newproxy() gives a user data of length 0. A cursor over it can be made, unlike one over an
  // unregistered address, but its first byte is already out of bounds.
  ASSERT_TRUE(run("ud = newproxy() w = pickle.DataWriter.new_local(ud)"));
  EXPECT_NE(eval("select(2, pcall(w.writeBoolean, w, true))").find("passes the end of the buffer"), std::string::npos);
}

// A null `error` means the code must succeed; otherwise the message must contain that text.
struct Bound {
  const char* code;
  const char* error;
};

// The block holds 8 bytes.
const Bound kBounds[] = {
    {"w:writeNumber(1) w:writeNumber(2) w:writeBoolean(true)", "a write of 1 bytes at 8"},
    {"w:writeNullTerminatedString('1234567')", nullptr},
    {"w:writeNullTerminatedString('12345678')", "a write of 9 bytes at 0"},
    {"w.current = 8", nullptr},
    {"w.current = 9", "outside the buffer"},
    {"w.current = -1", "outside the buffer"},
    {"w.current = 0/0", "outside the buffer"},
    {"r:readNumber() r:readNumber() r:readBoolean()", "a read of 1 bytes at 8"},
    {"r:readNullTerminatedString()", "has no NUL"},
};

class PickleBounds : public PickleTest, public testing::WithParamInterface<Bound> {};

// The end itself is a valid position, so current = 8 is accepted and 9 is not. A string needs room
// for its NUL: '1234567' takes exactly 8 bytes, while '12345678' would take 9.
TEST_P(PickleBounds, NothingPassesTheEnd) {
  // The fill has no NUL, so reading a string must stop with an error at the end of the block
  // instead of running on.
  block_.assign(8, 'z');
  expose(block_.data(), block_.size());
  ASSERT_TRUE(run("w = pickle.DataWriter.new_local(buffer) r = pickle.DataReader.new_local(buffer)"));
  // The inner pcall turns an expected error into `ok` and `message`, so run itself succeeds in
  // either case.
  ASSERT_TRUE(run(std::string("ok, message = pcall(function() ") + GetParam().code + " end) at = w.current"));
  if (!GetParam().error) {
    EXPECT_EQ(eval("ok"), "true") << eval("message");
    return;
  }
  EXPECT_EQ(eval("ok"), "false");
  EXPECT_NE(eval("message").find(GetParam().error), std::string::npos) << eval("message");
}

INSTANTIATE_TEST_SUITE_P(Cases, PickleBounds, testing::ValuesIn(kBounds));

TEST_F(PickleTest, AnUnregisteredBlockIsReachedNoMore) {
  // The writer is made while the block is still registered, so the write can fail only if the
  // bound is looked up at the time of use and not remembered from the start.
  ASSERT_TRUE(run("w = pickle.DataWriter.new_local(buffer)"));
  lua::wrap::unregisterMemoryBlock(block_.data());
  EXPECT_NE(eval("select(2, pcall(w.writeBoolean, w, true))").find("passes the end"), std::string::npos);
}

// Loads `data` as exactly its own bytes; returns the error text, or "" when it loaded.
class PickleLoadTest : public PickleTest {
 protected:
  std::string load(const std::vector<std::uint8_t>& data) {
    std::vector<std::uint8_t> exact(data);
    expose(exact.data(), exact.size());
    bool ok = run("ok, value = pcall(pickle_load, pickle.DataReader.new_local(buffer))");
    std::string result = ok && eval("ok") == "false" ? eval("value") : "";
    // `exact` is freed on return, so its registration has to be replaced before then.
    expose(block_.data(), block_.size());
    return ok ? result : "<run failed>";
  }
};

std::vector<std::uint8_t> text(const std::string& s) { return {s.begin(), s.end()}; }

std::vector<std::uint8_t> concat(std::initializer_list<std::vector<std::uint8_t>> parts) {
  std::vector<std::uint8_t> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

TEST_F(PickleLoadTest, EveryTruncationIsAnError) {
  ASSERT_TRUE(run("w = CompactBinaryDataWriter(buffer) Saver({a = true, list = {1, 'two', {x = false}}}):dump(w) "
                  "size = w:getSizeWritten()"));
  std::size_t size = std::stoul(eval("size"));
  std::vector<std::uint8_t> whole = bytes(size);
  EXPECT_EQ(load(whole), "");
  // Starts at 1 because an empty buffer is a case of its own, checked at the end of
  // MalformedInputs.
  for (std::size_t n = 1; n < size; ++n) {
    std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + n);
    EXPECT_NE(load(cut), "") << "truncated at " << n;
  }
}

TEST_F(PickleLoadTest, MalformedInputs) {
  // The lengths are spelled out because these literals contain NULs, at which a plain C string
  // would end.
  std::vector<std::uint8_t> t = text(std::string("t\0", 2));
  std::vector<std::uint8_t> key = text(std::string("s\0k\0", 4));
  struct Case {
    const char* what;
    std::vector<std::uint8_t> data;
    const char* error;
  };
  std::vector<std::uint8_t> deep = {0};
  // Each round opens a table of one pair whose value, under the key "k", is the next table. 70
  // levels pass the limit of 64, and the depth must be reported before the missing end of the data
  // is.
  for (int i = 0; i < 70; ++i) deep = concat({deep, t, floatBytes(1), key});
  // A pair count must be a whole number, not negative, and within what the remaining bytes can
  // hold. "count beyond the bytes" claims 2 pairs with 7 bytes left, enough for the one pair
  // given, and it is the count that gets reported. 3e9 would not fit a signed 32-bit integer. A
  // NaN key needs its own check because Lua cannot use NaN as a table index.
  const Case cases[] = {
      {"NaN count", concat({{0}, t, floatBytes(std::nanf(""))}), "bad pair count"},
      {"negative count", concat({{0}, t, floatBytes(-1)}), "bad pair count"},
      {"fractional count", concat({{0}, t, floatBytes(0.5f)}), "bad pair count"},
      {"count beyond the bytes", concat({{0}, t, floatBytes(2), key, text(std::string("b\0\1", 3))}), "bad pair count"},
      {"huge count", concat({{0}, t, floatBytes(3e9f)}), "bad pair count"},
      {"label without NUL", text("boolean"), "has no NUL"},
      {"string without NUL", concat({{0}, text(std::string("s\0abc", 5))}), "has no NUL"},
      {"deep nesting", deep, "nested deeper than 64"},
      {"NaN key", concat({{0}, t, floatBytes(1), text(std::string("n\0", 2)), floatBytes(std::nanf("")),
                          text(std::string("b\0\1", 3))}),
       "a NaN key"},
  };
  for (const Case& c : cases) {
    std::string error = load(c.data);
    EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
  }
  EXPECT_NE(eval("select(2, pcall(pickle_load, pickle.DataReader.new_local(newproxy())))").find("the buffer is empty"),
            std::string::npos);
}

TEST_F(PickleLoadTest, NestingUpTo64Loads) {
  std::vector<std::uint8_t> t = text(std::string("t\0", 2));
  std::vector<std::uint8_t> data = {0};
  // 63 tables around one empty table make exactly 64 levels, the deepest that still loads.
  for (int i = 0; i < 63; ++i) data = concat({data, t, floatBytes(1), text(std::string("s\0k\0", 4))});
  data = concat({data, t, floatBytes(0)});
  EXPECT_EQ(load(data), "");
}

TEST_F(PickleLoadTest, NilIsTheNumberZero) {
  // A nil does not survive the round trip. What comes back is the number 0, which counts as true
  // in Lua, so a plain truth test on the result will not detect it.
  ASSERT_TRUE(run("w = CompactBinaryDataWriter(buffer) Saver(nil):dump(w) t = pickle_load(pickle.DataReader.new_local(buffer))"));
  EXPECT_EQ(eval("t"), "0");
}

}  // namespace
