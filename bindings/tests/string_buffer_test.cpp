/*
 * Runs Lua snippets on StringBuffer and checks them against the raw bytes behind b.data and the
 * registry of memory blocks. A test makes a buffer in the script, changes it through its methods,
 * then reads it back with asString or through the pointer. A block from new_local lives until
 * collection, one from new until delete, and a buffer of size 0 has none.
 */
#include <cstring>

#include "bindings/tests/file_system_fixture.h"
#include "script/lua/wrap/memory_blocks.h"

namespace {

class StringBufferTest : public bindingtest::FileSystemTest {
 protected:
  // Looks the address up as a key, so it can be asked about a block already freed. Null counts as
  // not registered, and the remaining size is not used.
  bool registered(void* p) {
    std::size_t left = 0;
    return p && lua::wrap::findMemoryBlock(p, &left);
  }
};

TEST_F(StringBufferTest, SwapByDWordLeavesATrailingPartAlone) {
  // Six bytes hold one group of four and two left over: abcd turns into dcba, ef stays.
  ASSERT_TRUE(run("b = StringBuffer.new_local(6) b:initStr('abcdef') b:swapByDWord()"));
  EXPECT_EQ(std::string(static_cast<char*>(pointer("b.data")), 6), "dcbaef");
}

TEST_F(StringBufferTest, InitStrCopiesTheTextAndItsZeroOnly) {
  // The second text writes x, y and a zero, three bytes in all, so D to H survive from the first.
  // The expected string needs its explicit length 8, or it would end at the zero.
  ASSERT_TRUE(run("b = StringBuffer.new_local(8) b:initStr('ABCDEFGH') b:initStr('xy')"));
  EXPECT_EQ(std::string(static_cast<char*>(pointer("b.data")), 8), std::string("xy\0DEFGH", 8));
  EXPECT_EQ(eval("b:asString()"), "xy");
  // A text longer than the buffer fills it, without its zero.
  ASSERT_TRUE(run("s = StringBuffer.new_local(3) s:initStr('longer')"));
  EXPECT_EQ(eval("s:asString()"), "lon");
}

TEST_F(StringBufferTest, AsStringWithoutAZeroGivesEveryByte) {
  // The text fills the four bytes and leaves no room for a zero, so the buffer's size has to end
  // the read.
  ASSERT_TRUE(run("b = StringBuffer.new_local(4) b:initStr('wxyz')"));
  EXPECT_EQ(eval("b:asString()"), "wxyz");
  EXPECT_EQ(eval("#b:asString()"), "4");
}

TEST_F(StringBufferTest, ALocalBufferGoesAtCollectionNotAtDelete) {
  ASSERT_TRUE(run("b = StringBuffer.new_local(16) b:delete()"));
  // The address is taken while b still exists; once b is nil the script has no way to ask for it.
  void* data = pointer("b.data");
  EXPECT_TRUE(registered(data));
  EXPECT_EQ(eval("b:asString()"), eval("b:asString()"));
  ASSERT_TRUE(run("b = nil"));
  collect();
  EXPECT_FALSE(registered(data));
}

TEST_F(StringBufferTest, DeleteFreesABufferTheScriptMade) {
  ASSERT_TRUE(run("b = StringBuffer.new(16)"));
  void* data = pointer("b.data");
  EXPECT_TRUE(registered(data));
  ASSERT_TRUE(run("b:delete()"));
  EXPECT_FALSE(registered(data));
  EXPECT_NE(failure("return b.data").find("deleted"), std::string::npos);
}

TEST_F(StringBufferTest, DataIsTheBlocksAddressAndCannotBeAssigned) {
  ASSERT_TRUE(run("b = StringBuffer.new_local(8)"));
  EXPECT_EQ(eval("type(b.data)"), "userdata");
  EXPECT_EQ(pointer("b.data"), pointer("b:offsetPtr(0)"));
  // The property refuses a pointer and nil alike, and the address stays as it was.
  EXPECT_NE(failure("b.data = OUTSIDE").find("StringBuffer.data cannot be assigned"), std::string::npos);
  EXPECT_NE(failure("b.data = nil").find("cannot be assigned"), std::string::npos);
  EXPECT_EQ(pointer("b.data"), pointer("b:offsetPtr(0)"));
  // Other names are the class's methods; assigning them does nothing.
  ASSERT_TRUE(run("b.size = 99 b.other = 1"));
  EXPECT_EQ(eval("b.other"), "nil");
}

TEST_F(StringBufferTest, OffsetPtrStaysWithinTheBlock) {
  ASSERT_TRUE(run("b = StringBuffer.new_local(8)"));
  auto* data = static_cast<char*>(pointer("b.data"));
  // The offset's fraction is cut, 3.7 to 3. Offset 8, one past the last byte, is still allowed; 9
  // and negative ones raise.
  EXPECT_EQ(pointer("b:offsetPtr(3.7)"), data + 3);
  EXPECT_EQ(pointer("b:offsetPtr(8)"), data + 8);
  EXPECT_NE(failure("b:offsetPtr(9)").find("outside the buffer"), std::string::npos);
  EXPECT_NE(failure("b:offsetPtr(-1)").find("outside the buffer"), std::string::npos);
}

TEST_F(StringBufferTest, BytesMoveBetweenBuffersAndTexts) {
  // The five letters and their zero make exactly 6 bytes, the size of both buffers.
  ASSERT_TRUE(run("a = StringBuffer.new_local(6) a:initStr('hello') b = StringBuffer.new_local(6) b:initPtr(a.data)"));
  EXPECT_EQ(eval("b:asString()"), "hello");
  EXPECT_EQ(eval("asLengthString(a:offsetPtr(1), 3)"), "ell");
  // asLengthString takes the length it is given and counts the zero too, where asString stops
  // before it.
  EXPECT_EQ(eval("#asLengthString(a.data, 6)"), "6");
}

TEST_F(StringBufferTest, ANewBufferReadsZeros) {
  ASSERT_TRUE(run("b = StringBuffer.new_local(8)"));
  EXPECT_EQ(std::string(static_cast<char*>(pointer("b.data")), 8), std::string(8, '\0'));
}

TEST_F(StringBufferTest, AnEmptyBufferHasNoBlock) {
  // A missing size counts as 0 for both constructors. The methods must then do nothing, with data
  // reading nil, and delete must not raise.
  for (const char* made : {"StringBuffer.new_local(0)", "StringBuffer.new_local()", "StringBuffer.new()"}) {
    ASSERT_TRUE(run(std::string("e = ") + made + " e:initStr('x') e:swapByDWord()")) << made;
    EXPECT_EQ(eval("e:asString()"), "") << made;
    EXPECT_EQ(eval("e.data"), "nil") << made;
    ASSERT_TRUE(run("e:delete()")) << made;
  }
}

}  // namespace
