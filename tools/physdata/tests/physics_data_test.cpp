/*
 * Turns short directive texts into blobs with the tool's own parser and writer, then loads them
 * through the platform reader. One good text serves twice: it is loaded whole to check the objects
 * built from it, and it is copied and damaged at fixed byte offsets to check each refusal. The
 * damage relies on the order of shapes, bodies and records in that text, so a change there shifts
 * the indices the expected messages name. The action kind the texts use is registered around each
 * test by the fixture.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "core/tests/log_capture.h"
#include "platform/physics/physics_data.h"
#include "platform/physics/physics_data_format.h"
#include "tools/physdata/physics_source.h"

namespace {

namespace pp = platform::physics;
namespace d = pp::data;

// The texts spell this number out as "action 77", so the two must change together. 78 has to stay
// unregistered, because two tests use it as the unknown kind.
constexpr std::uint32_t kTestKind = 77;

// A test action: its payload's first byte, and the system's bodies it saw.
class CountingAction : public pp::Action {
 public:
  void applyAction(pp::World&, float) override {}
  std::uint8_t tag = 0;
  std::size_t bodies = 0;
};

// An empty pointer is the refusal: an action without payload bytes makes the reader turn down the
// whole blob. The body count is taken during the read, which shows that the bodies are already in
// the system when its actions are made.
cstl::RefPtr<pp::Action> readCounting(const std::uint8_t* payload, std::uint32_t size, const pp::System& system) {
  if (size < 1) return {};
  cstl::RefPtr<CountingAction> action = pp::create<CountingAction>();
  action->tag = payload[0];
  action->bodies = system.rigidBodies().size();
  return cstl::RefPtr<pp::Action>(action.get());
}

// Registration is undone after every test, so the next SetUp can register the same kind again and
// nothing stays behind for other tests in the process.
class PhysicsData : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(pp::registerActionKind(kTestKind, &readCounting)); }
  void TearDown() override { pp::unregisterActionKind(kTestKind); }
};

// The object context is empty, so these texts cannot use obj= or obj lines. A parse error is
// reported without ending the test, since a fatal assertion cannot be used in a function that
// returns a value.
std::vector<std::uint8_t> blobOf(const std::string& text) {
  physdata::ObjContext objs;
  physdata::PhysicsSource source;
  std::string error;
  EXPECT_TRUE(physdata::parsePhysics(text, objs, &source, &error)) << error;
  return physdata::writeBlob(source);
}

// Shapes b, m and l get the indices 0, 1 and 2, and the list names b twice, so its second child
// entry can be spoilt into a forward reference. The property with key 5 is given last on purpose,
// to show the sorting. The action carries the single byte 0x2a.
constexpr char kGood[] =
    "shape b box 0.5 0.5 0.5\n"
    "shape m mesh vertices 0 0 0 1 0 0 0 0 1 triangles 0 1 2\n"
    "shape l list b b\n"
    "system s\n"
    "body a l\n"
    "property wholly_breakable = 1\n"
    "property 0x00000005 = 9\n"
    "body g m motion=7 mass=0\n"
    "constraint ball a world 0 0 0 0 1 0\n"
    "phantom b filter=11\n"
    "action 77 2a\n";

// Copied bytewise, as a blob offset promises no alignment for a direct load. The caller must keep
// at + 4 within the vector; nothing checks it.
std::uint32_t get32(const std::vector<std::uint8_t>& b, std::size_t at) {
  std::uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}
void put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) { std::memcpy(b.data() + at, &v, 4); }
// The table directory starts at byte 16 with 8 bytes a table, the offset first and the count 4
// bytes later. Table 2, for example, has its offset at byte 32 and its count at byte 36.
std::size_t tableAt(const std::vector<std::uint8_t>& b, d::TableIndex t) { return get32(b, 16 + 8 * t); }

TEST_F(PhysicsData, BuildsTheBodiesShapesAndRecordsOfItsSystems) {
  std::vector<std::uint8_t> blob = blobOf(kGood);
  cstl::RefPtr<pp::PhysicsData> data = pp::readPhysicsData(blob.data(), blob.size());
  ASSERT_TRUE(data);
  ASSERT_EQ(data->systems().size(), 1u);
  const pp::System& system = *data->systems()[0];
  ASSERT_EQ(system.rigidBodies().size(), 2u);
  const pp::RigidBody& a = *system.rigidBodies()[0];
  EXPECT_STREQ(a.name(), "a");
  // The body names l, the third shape of the text. Comparing pointers shows that it holds the very
  // object in the shape table, not an equal copy.
  EXPECT_EQ(a.shape(), data->shapes()[2].get());
  EXPECT_EQ(a.shape()->child(0), data->shapes()[0].get()) << "a list shares its children";
  EXPECT_EQ(system.rigidBodies()[1]->motionType(), pp::kMotionFixed);
  ASSERT_EQ(a.propertyCount(), 2);
  EXPECT_EQ(a.property(0).key, 5u) << "kept sorted by key";
  EXPECT_EQ(a.property(0).value, 9u);
  ASSERT_EQ(system.constraints().size(), 1u);
  EXPECT_EQ(system.constraints()[0]->bodyA(), &a);
  // The world side of a constraint is a null body once loaded, while the blob stores it as
  // 0xFFFFFFFF.
  EXPECT_EQ(system.constraints()[0]->bodyB(), nullptr);
  ASSERT_EQ(system.phantoms().size(), 1u);
  EXPECT_EQ(system.phantoms()[0]->filterWord(), 11u);
  ASSERT_EQ(system.actions().size(), 1u);
  // The cast holds because the action in the text is of the test kind, whose reader makes nothing
  // but CountingAction.
  auto* action = static_cast<CountingAction*>(system.actions()[0].get());
  EXPECT_EQ(action->tag, 0x2a);
  EXPECT_EQ(action->bodies, 2u) << "the kind's reader sees the system's bodies";
}

// Each case spoils one thing in a blob that otherwise passes, so the expected message can come
// only from the check under test. The size is spoilt apart from the bytes: the vector keeps its
// full length when a case claims a shorter blob.
TEST_F(PhysicsData, MalformedBlobsAreRefusedWithTheirCheck) {
  const std::vector<std::uint8_t> good = blobOf(kGood);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    // A lambda converts to a function pointer only if it captures nothing, so the NaN is handed in
    // as an argument.
    void (*spoil)(std::vector<std::uint8_t>&, std::size_t&, float);
    const char* why;
  } cases[] = {
      {"truncated", [](auto&, std::size_t& size, float) { size -= 1; }, "lies outside the"},
      {"shorter than a header", [](auto&, std::size_t& size, float) { size = 20; }, "shorter than its header"},
      {"another magic", [](auto& b, std::size_t&, float) { b[0] = 'X'; }, "does not start with \"VPHY\""},
      {"a count past the end",
       [](auto& b, std::size_t&, float) { put32(b, 16 + 8 * d::kTableTriangles + 4, 1000); }, "runs past the blob's"},
      {"a forward child index",
       [](auto& b, std::size_t&, float) { put32(b, tableAt(b, d::kTableChildren) + 4, 2); },
       "list 2 names the child 2, which does not precede it"},
      {"a triangle index equal to the vertex count",
       [](auto& b, std::size_t&, float) { put32(b, tableAt(b, d::kTableTriangles) + 8, 3); },
       "mesh 1: triangle 0 names the vertex 3 of 3"},
      {"NaN",
       [](auto& b, std::size_t&, float n) {
         std::uint32_t bits;
         std::memcpy(&bits, &n, 4);
         // Byte 32 of the first shape record is one of its floats. The bit pattern goes in
         // unchanged, so the reader meets a real NaN.
         put32(b, tableAt(b, d::kTableShapes) + 32, bits);
       },
       "shape 0 holds a number that is not finite"},
      {"an unknown shape kind", [](auto& b, std::size_t&, float) { put32(b, tableAt(b, d::kTableShapes), 99); },
       "shape 0 is of the unknown kind 99"},
      {"an unknown action kind", [](auto& b, std::size_t&, float) { put32(b, tableAt(b, d::kTableActions), 78); },
       "action 0 is of the unknown kind 78"},
      {"a body's shape past the shapes",
       [](auto& b, std::size_t&, float) { put32(b, tableAt(b, d::kTableBodies) + 32, 3); },
       "body 0 names the shape 3 of 3"},
      {"an unended name",
       [](auto& b, std::size_t&, float) { std::memset(b.data() + tableAt(b, d::kTableBodies), 'x', 32); },
       "the name of body 0 is not ended in 32 bytes"},
      {"a box radius above its half extents",
       [](auto& b, std::size_t&, float) {
         // The half extents of box b are 0.5, so 0.75 is finite and positive but too large. The
         // radius lies at byte 20 of the shape record.
         float radius = 0.75f;
         std::uint32_t bits;
         std::memcpy(&bits, &radius, 4);
         put32(b, tableAt(b, d::kTableShapes) + 20, bits);
       },
       "box 0 has a radius above its half extents"},
      {"a rotation of no length",
       [](auto& b, std::size_t&, float) {
         // Clears the four floats of the quaternion at byte 32 of the phantom record. Each zero is
         // finite, so only the length check can catch them.
         for (std::size_t k = 0; k < 16; k += 4) put32(b, tableAt(b, d::kTablePhantoms) + 32 + k, 0);
       },
       "phantom 0 has a rotation of no length"},
      {"a constraint body outside its system",
       [](auto& b, std::size_t&, float) { put32(b, tableAt(b, d::kTableConstraints) + 4, 2); },
       "constraint 0 joins the bodies 2 and 4294967295 of its system's 2"},
  };
  for (const Case& c : cases) {
    // A fresh copy keeps the damage of one case out of the next.
    std::vector<std::uint8_t> blob = good;
    std::size_t size = blob.size();
    c.spoil(blob, size, nan);
    // Made anew for each case, so the single line expected below belongs to this refusal alone.
    testing_output::LogCapture log("physics");
    EXPECT_FALSE(pp::readPhysicsData(blob.data(), size)) << c.name;
    // Fatal, because the checks below index the first line.
    ASSERT_EQ(log.lines.size(), 1u) << c.name << "\n" << log.text();
    EXPECT_NE(log.lines[0].find("The physics data is refused: "), std::string::npos) << log.lines[0];
    EXPECT_NE(log.lines[0].find(c.why), std::string::npos) << c.name << ": " << log.lines[0];
  }
}

// The check alone knows the registered kinds; with kAny the same bytes pass, so a tool can handle
// blobs whose action readers it does not link.
TEST_F(PhysicsData, ToolsLetActionsOfAnyKindPass) {
  std::vector<std::uint8_t> blob = blobOf(kGood);
  put32(blob, tableAt(blob, d::kTableActions), 78);
  std::string why;
  EXPECT_FALSE(pp::checkPhysicsData(blob.data(), blob.size(), &why));
  EXPECT_TRUE(pp::checkPhysicsData(blob.data(), blob.size(), &why, pp::ActionKinds::kAny)) << why;
}

// The kind is registered and the blob well formed, but the action has no bytes. The refusal
// therefore comes from readCounting, not from the check of the format.
TEST_F(PhysicsData, AReaderThatRefusesItsPayloadRefusesTheBlob) {
  std::vector<std::uint8_t> blob = blobOf("shape b box 1 1 1\nsystem s\nbody a b\naction 77\n");
  testing_output::LogCapture log("physics");
  EXPECT_FALSE(pp::readPhysicsData(blob.data(), blob.size()));
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_NE(log.lines[0].find("the reader of kind 77 refuses action 0"), std::string::npos) << log.lines[0];
}

}  // namespace
