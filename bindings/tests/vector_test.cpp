/*
 * Checks the math.Vector2, Vector3 and Vector4 classes from Lua: components stored as floats,
 * zeros at the start, and the names each class knows. Registration adds them to Lua's own math
 * table, so the fixture starts the state first and registers the bindings afterwards.
 */
#include "bindings/root.h"
#include "script/tests/script_fixture.h"

namespace {

class VectorTest : public scripttest::ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    start();
    orn::luawrap::registerAll(L());
  }
};

TEST_F(VectorTest, ComponentsReadBackThroughFloat) {
  ASSERT_TRUE(run("v = math.Vector3.new_local() v.x = 1.5 v.y = 0.1 v.z = -2"));
  // 0.1 has no exact float, so the stored value shows its rounding in Lua's 14 digits; 1.5 and -2
  // are exact.
  EXPECT_EQ(eval("v.x .. ' ' .. v.y .. ' ' .. v.z"), "1.5 0.10000000149012 -2");
  ASSERT_TRUE(run("q = math.Vector4.new_local() q.x, q.y, q.z, q.w = 1, 2, 3, 4"));
  // The weights give each component its own digit, 1 + 20 + 300 + 4000, so swapped components
  // would show.
  EXPECT_EQ(eval("q.x + q.y * 10 + q.z * 100 + q.w * 1000"), "4321");
}

TEST_F(VectorTest, OnlyTheClassesComponentsExist) {
  ASSERT_TRUE(run("v = math.Vector3.new_local() v.w = 5 t = math.Vector2.new_local() t.z = 1"));
  EXPECT_EQ(eval("v.w"), "nil");
  EXPECT_EQ(eval("t.z"), "nil");
  EXPECT_EQ(eval("type(v.new) .. type(v.new_local) .. type(v.delete)"), "functionfunctionfunction");
}

TEST_F(VectorTest, NewVectorsReadZeros) {
  EXPECT_EQ(eval("(function(v) return v.x + v.y + v.z + v.w end)(math.Vector4.new_local())"), "0");
  ASSERT_TRUE(run("n = math.Vector2.new()"));
  EXPECT_EQ(eval("n.x .. n.y"), "00");
  // A vector from new does end at delete, and reading it then raises.
  ASSERT_TRUE(run("n:delete()"));
  EXPECT_EQ(eval("pcall(function() return n.x end)"), "false");
}

TEST_F(VectorTest, DeleteLeavesALocalVectorUsable) {
  ASSERT_TRUE(run("v = math.Vector2.new_local() v.x = 3 v:delete()"));
  EXPECT_EQ(eval("v.x"), "3");
}

TEST_F(VectorTest, TheVectorsJoinTheStandardMathTable) {
  EXPECT_EQ(eval("type(math.sin) == 'function' and getmetatable(math.Vector2) == math.Vector2"), "true");
  // A vector of one class is none of another.
  EXPECT_NE(eval("select(2, pcall(math.Vector3.delete, math.Vector2.new_local()))").find("a math.Vector3 expected"),
            std::string::npos);
}

}  // namespace
