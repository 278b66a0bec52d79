/*
 * Tests the loading of physics data from sections and the helpers that work on bodies and shapes.
 * Data begins as a short text, which blobOf() compiles to a blob; sectionOf() wraps it as a scene
 * file would, and loadSection() reads it back into a PhysicsPackfileResource. From loaded data,
 * the extractions give a system, body or action that shares the same counted data. The property
 * and shape tests need no blob: they build shapes and bodies directly, call a helper and compare
 * the result with figures worked out by hand.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/tests/log_capture.h"
#include "fs/streams/file_bin_reader.h"
#include "game/physics/body_properties.h"
#include "game/physics/physics_packfile_resource.h"
#include "game/physics/shape_functions.h"
#include "tools/physdata/physics_source.h"

namespace {

namespace pp = platform::physics;
namespace gp = game::physics;
using game::PhysicsPackfileResource;

// Must equal the number after \"action\" in the test texts, because the loader finds readNoAction
// by it.
constexpr std::uint32_t kTestKind = 501;

struct NoAction : pp::Action {
  void applyAction(pp::World&, float) override {}
};

// Ignores the stored bytes and gives an action that does nothing, as the tests only ask whether
// one is there. The temporary from create() lives to the end of the statement, so the returned
// pointer takes its reference in time.
cstl::RefPtr<pp::Action> readNoAction(const std::uint8_t*, std::uint32_t, const pp::System&) {
  return cstl::RefPtr<pp::Action>(pp::create<NoAction>().get());
}

pp::Vector4 v(float x, float y, float z) { return {x, y, z, 0}; }

std::vector<std::uint8_t> blobOf(const std::string& text) {
  physdata::ObjContext objs;
  physdata::PhysicsSource source;
  std::string error;
  EXPECT_TRUE(physdata::parsePhysics(text, objs, &source, &error)) << error;
  return physdata::writeBlob(source);
}

// A section as the scene file holds it: lead bytes, the byte count, padding
// to 16 from the stream's start, the blob.
std::vector<std::uint8_t> sectionOf(const std::vector<std::uint8_t>& blob, std::uint32_t lead, std::uint32_t count) {
  std::vector<std::uint8_t> bytes(lead, 0xEE);
  bytes.resize(lead + 4);
  std::memcpy(bytes.data() + lead, &count, 4);
  // Rounds up to a multiple of 16 counted from the stream's start, not from the count: a lead of
  // 13 ends the count at 17 and puts the blob at 32, while leads 0 and 4 both put it at 16. The
  // count comes from the caller, so it can disagree with the blob.
  bytes.resize((bytes.size() + 15) & ~std::size_t(15), 0);
  bytes.insert(bytes.end(), blob.begin(), blob.end());
  return bytes;
}

// Starts the reader at the byte count, not at the section's start. The reader's position is noted
// before it is closed, and the resource is used after that.
PhysicsPackfileResource loadSection(const std::vector<std::uint8_t>& section, std::uint32_t lead,
                                    std::uint64_t* after = nullptr) {
  fs::FILE_BIN_READER* reader = fs::FILE_BIN_READER::createOnMemory(section.data(), section.size(), false);
  reader->Seek(lead, fs::FS_SEEK_SET);
  PhysicsPackfileResource resource = PhysicsPackfileResource::load(section.data(), *reader);
  if (after) *after = reader->Tell();
  reader->Close();
  return resource;
}

class PhysicsResource : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(pp::registerActionKind(kTestKind, &readNoAction)); }
  void TearDown() override { pp::unregisterActionKind(kTestKind); }
};

TEST_F(PhysicsResource, ASectionLoadsAfterItsCountAndPaddingAndIsSkipped) {
  std::vector<std::uint8_t> blob = blobOf("shape b box 1 1 1\nsystem s\nbody a b\n");
  for (std::uint32_t lead : {0u, 4u, 13u}) {
    std::vector<std::uint8_t> section = sectionOf(blob, lead, static_cast<std::uint32_t>(blob.size()));
    std::vector<std::uint8_t> before = section;
    std::uint64_t after = 0;
    PhysicsPackfileResource data = loadSection(section, lead, &after);
    ASSERT_EQ(data.kind(), PhysicsPackfileResource::Kind::kData) << lead;
    // The blob is the last thing in the section, so skipping it leaves the reader exactly at the
    // end.
    EXPECT_EQ(after, section.size()) << "the reader skips the blob";
    EXPECT_EQ(section, before) << "nothing is written into the image";
    PhysicsPackfileResource body = data.rigidBody();
    ASSERT_TRUE(body.body());
    EXPECT_STREQ(body.body()->name(), "a");
  }
}

TEST_F(PhysicsResource, AByteCountPastTheSectionGivesTheEmptyResource) {
  std::vector<std::uint8_t> blob = blobOf("shape b box 1 1 1\nsystem s\nbody a b\n");
  // A count one byte too large is enough to run past the end; the blob itself is sound.
  std::vector<std::uint8_t> section = sectionOf(blob, 0, static_cast<std::uint32_t>(blob.size() + 1));
  testing_output::LogCapture log("physics");
  PhysicsPackfileResource data = loadSection(section, 0);
  EXPECT_TRUE(data.isEmpty());
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_NE(log.lines[0].find("run past the section"), std::string::npos) << log.lines[0];
}

TEST_F(PhysicsResource, ExtractionsGiveTheEmptyResourceUnlessTheirOneObjectIsThere) {
  struct Case {
    const char* text;
    // A system is given when the data has exactly one, and a body or action when that one system
    // has exactly one of them. Two systems with a body each therefore give nothing, and two bodies
    // in one system still leave the system and its single action available.
    bool system, body, action;
  } cases[] = {
      {"shape b box 1 1 1\nsystem s\nbody a b\n", true, true, false},
      {"shape b box 1 1 1\nsystem s\nbody a b\nsystem t\nbody c b\n", false, false, false},
      {"shape b box 1 1 1\nsystem s\nbody a b\nbody c b\naction 501\n", true, false, true},
      {"shape b box 1 1 1\nsystem s\naction 501\naction 501\n", true, false, false},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> blob = blobOf(c.text);
    fs::FILE_BIN_READER* stream = fs::FILE_BIN_READER::createOnMemory(blob.data(), blob.size(), false);
    // This overload reads a bare blob, with no count or padding in front.
    PhysicsPackfileResource data = PhysicsPackfileResource::load(*stream);
    stream->Close();
    ASSERT_FALSE(data.isEmpty()) << c.text;
    EXPECT_EQ(!data.physicsSystem().isEmpty(), c.system) << c.text;
    EXPECT_EQ(data.physicsSystem().system() != nullptr, c.system) << c.text;
    EXPECT_EQ(data.rigidBody().body() != nullptr, c.body) << c.text;
    EXPECT_EQ(data.action().actionObject() != nullptr, c.action) << c.text;
    // Even where the system has a single body, asking an extracted system for it gives the empty
    // resource; the request has to go to the loaded data.
    EXPECT_TRUE(data.physicsSystem().rigidBody().isEmpty()) << "extractions take loaded data";
  }
}

TEST_F(PhysicsResource, CopiesHoldTheDataUntilTheLastRelease) {
  std::vector<std::uint8_t> blob = blobOf("shape b box 1 1 1\nsystem s\nbody a b\n");
  // The section is a temporary that is gone after this statement, so the checks below rest on data
  // the resource holds itself.
  PhysicsPackfileResource data = loadSection(sectionOf(blob, 0, static_cast<std::uint32_t>(blob.size())), 0);
  PhysicsPackfileResource system = data.physicsSystem();
  // A custom extraction returns the object it picked and reports its kind through the pointer. It
  // refers to the same loaded objects as the system, so both lead to one body.
  PhysicsPackfileResource picked = data.extract([](const pp::PhysicsData& d, PhysicsPackfileResource::Kind* kind) {
    *kind = PhysicsPackfileResource::Kind::kBody;
    return static_cast<pp::Object*>(d.systems()[0]->rigidBodies()[0].get());
  });
  EXPECT_EQ(picked.body(), system.system()->rigidBodies()[0].get());
  // One reference each for data, system and picked. Releasing data empties that handle and leaves
  // the other two valid.
  EXPECT_EQ(data.data()->refCount(), 3);
  data.release();
  EXPECT_TRUE(data.isEmpty());
  EXPECT_EQ(system.data()->refCount(), 2);
  EXPECT_STREQ(system.system()->rigidBodies()[0]->name(), "a");
}

TEST(PhysicsProperties, FindGetAndSetByNameAndKey) {
  cstl::RefPtr<pp::Shape> shape = pp::Shape::createBox(v(1, 1, 1));
  pp::RigidBodyInfo info;
  info.shape = shape.get();
  cstl::RefPtr<pp::RigidBody> body = pp::RigidBody::create(info);
  const std::uint32_t key = gp::propertyKey("wholly_breakable");
  // The steps run in order on one body, and later ones depend on what earlier ones stored. Setting
  // a property that exists is refused and keeps the old value, by name or by key: after 1 is set,
  // neither 5 nor 9 replaces it. A get of a missing key gives 0, the same as a stored 0, so find
  // is the call that tells them apart.
  struct Step {
    const char* op;
    const char* name;
    std::uint32_t key;
    std::uint64_t value;
    bool answer;
    std::uint64_t after;
  } steps[] = {
      {"find", "wholly_breakable", 0, 0, false, 0},
      {"set", "wholly_breakable", 0, 1, true, 1},
      {"set", "wholly_breakable", 0, 5, false, 1},
      {"setKey", nullptr, key, 9, false, 1},
      {"find", "wholly_breakable", 0, 0, true, 1},
      {"setKey", nullptr, 3, 0x1122334455667788ull, true, 0x1122334455667788ull},
      {"get", nullptr, 3, 0, true, 0x1122334455667788ull},
      {"get", nullptr, 4, 0, true, 0},
  };
  for (const Step& s : steps) {
    std::string op = s.op;
    std::uint64_t out = 0;
    if (op == "find") {
      EXPECT_EQ(gp::findBodyProperty(*body, s.name, &out), s.answer) << s.name;
      EXPECT_EQ(out, s.after);
    } else if (op == "set") {
      EXPECT_EQ(gp::setBodyProperty(*body, s.name, s.value), s.answer) << s.name;
      EXPECT_EQ(gp::getBodyProperty(*body, key), s.after);
    } else if (op == "setKey") {
      EXPECT_EQ(gp::setBodyProperty(*body, s.key, s.value), s.answer) << s.key;
      EXPECT_EQ(gp::getBodyProperty(*body, s.key), s.after);
    } else {
      EXPECT_EQ(gp::getBodyProperty(*body, s.key), s.after) << s.key;
    }
  }
}

// Scaling returns a new shape even for a factor of 1, except for a triangle mesh or a tree over
// one, which come back as the same object with their size unchanged.
TEST(PhysicsShapes, ScalingMakesNewShapesOfTheScalableKinds) {
  cstl::RefPtr<pp::Shape> box = pp::Shape::createBox(v(1, 2, 3));
  pp::Vector4 points[] = {v(0, 0, 0), v(1, 0, 0), v(0, 1, 0), v(0, 0, 1)};
  cstl::RefPtr<pp::Shape> hull = pp::Shape::createConvexVertices(points, 4, 0.1f);
  // The box reaches 1 from its centre and is moved by 1, so its largest x is 2. Scaling by 2 must
  // act on the offset as well as on the box to give the expected 4.
  cstl::RefPtr<pp::Shape> moved = pp::Shape::createConvexTranslate(box.get(), v(1, 0, 0));
  pp::Shape* children[] = {box.get(), moved.get()};
  cstl::RefPtr<pp::Shape> list = pp::Shape::createList(children, 2);
  cstl::RefPtr<pp::Shape> listTree = pp::Shape::createBvTree(list.get());
  float xyz[] = {0, 0, 0, 1, 0, 0, 0, 0, 1};
  std::uint32_t tri[] = {0, 1, 2};
  cstl::RefPtr<pp::Shape> mesh = pp::Shape::createTriangleMesh(xyz, 3, tri, 1);
  cstl::RefPtr<pp::Shape> meshTree = pp::Shape::createBvTree(mesh.get());
  struct Case {
    pp::Shape* shape;
    float factor;
    bool fresh;
    float maxX;  // of the scaled shape's bounds; of a hull's points
  } cases[] = {
      {box.get(), 1, true, 1},          {box.get(), 2, true, 2},        {hull.get(), 1, true, 1},
      {hull.get(), 3, true, 3},         {moved.get(), 1, true, 2},      {moved.get(), 2, true, 4},
      {list.get(), 1, true, 2},         {listTree.get(), 2, true, 4},   {mesh.get(), 2, false, 1},
      {meshTree.get(), 2, false, 1},
  };
  for (const Case& c : cases) {
    cstl::RefPtr<pp::Shape> out = gp::scaleShape(*c.shape, c.factor);
    ASSERT_TRUE(out);
    EXPECT_EQ(out.get() != c.shape, c.fresh) << int(c.shape->type()) << " x" << c.factor;
    EXPECT_EQ(out->type(), c.shape->type());
    pp::Vector4 lo, hi;
    out->getAabb(pp::Transform::identity(), lo, hi);
    if (out->type() == pp::ShapeType::kConvexVertices) {
      // The points are stored as x, y, z triples, so index 3 is the x of the second point: 1
      // before scaling and 3 after a factor of 3.
      hi.x = out->vertices()[3];
      EXPECT_FLOAT_EQ(out->convexRadius(), 0.1f * c.factor) << "the radius scales with the points";
    }
    EXPECT_NEAR(hi.x, c.maxX, 1e-4f) << int(c.shape->type()) << " x" << c.factor;
  }
}

// The shape is replaced by a scaled one and the centre of mass moves with it, from 0.5 to 1. The
// mass stays at 4 although the volume grows.
TEST(PhysicsShapes, ScalingABodyMovesItsCentreAndKeepsItsMass) {
  cstl::RefPtr<pp::Shape> box = pp::Shape::createBox(v(1, 1, 1));
  pp::RigidBodyInfo info;
  info.shape = box.get();
  info.mass = 4;
  info.centreOfMass = v(0.5f, 0, 0);
  cstl::RefPtr<pp::RigidBody> body = pp::RigidBody::create(info);
  gp::scaleRigidBody(*body, 2);
  EXPECT_NE(body->shape(), box.get());
  EXPECT_FLOAT_EQ(body->shape()->vector().x, 2);
  EXPECT_FLOAT_EQ(body->centreOfMass().x, 1);
  EXPECT_FLOAT_EQ(body->mass(), 4);
}

// The cubes span -0.5 to 0.5 and 1.5 to 2.5, so the bounds run from -0.5 to 2.5: 3 wide with the
// centre at 1. The gap between them counts as solid, which gives inertias of 1, 5 and 5 for a mass
// of 6.
TEST(PhysicsShapes, BoxMassPropertiesAreASolidBoxAboutTheBoundsCentre) {
  cstl::RefPtr<pp::Shape> unit = pp::Shape::createBox(v(0.5f, 0.5f, 0.5f));
  cstl::RefPtr<pp::Shape> moved = pp::Shape::createConvexTranslate(unit.get(), v(2, 0, 0));
  pp::Shape* children[] = {unit.get(), moved.get()};
  cstl::RefPtr<pp::Shape> list = pp::Shape::createList(children, 2);
  pp::RigidBodyInfo info;
  info.shape = list.get();
  info.mass = 6;
  info.transform = pp::Transform::translated(0, 3, 0);
  cstl::RefPtr<pp::RigidBody> body = pp::RigidBody::create(info);
  gp::recomputeBoxMassProperties(*body);
  // Full extents 3 x 1 x 1: I = m / 12 (b^2 + c^2) about each axis.
  const float m = 6, a = 3, b = 1, c = 1;
  EXPECT_NEAR(body->inertia().x, m / 12 * (b * b + c * c), 1e-4f);
  EXPECT_NEAR(body->inertia().y, m / 12 * (a * a + c * c), 1e-4f);
  EXPECT_NEAR(body->inertia().z, m / 12 * (a * a + b * b), 1e-4f);
  EXPECT_NEAR(body->centreOfMass().x, 1, 1e-5f);
  EXPECT_FLOAT_EQ(body->position().y, 3) << "the body's own frame stays";
  EXPECT_FLOAT_EQ(body->position().x, 0);
  // Works from the shapes instead of the bounds. Two equal cubes at 0 and 2 balance at 1 too, so
  // the centre agrees, while the inertia is merely required to be positive.
  gp::recomputeMassProperties(*body);
  EXPECT_GT(body->inertia().x, 0);
  EXPECT_NEAR(body->centreOfMass().x, 1, 1e-5f);
}

TEST(PhysicsShapes, ListsAreFoundUnderTreesAndRebuiltWithTheirBits) {
  cstl::RefPtr<pp::Shape> unit = pp::Shape::createBox(v(0.5f, 0.5f, 0.5f));
  // Keeps a reference to each child while the list is being built from the raw pointers.
  std::vector<cstl::RefPtr<pp::Shape>> held;
  std::vector<pp::Shape*> children;
  for (int i = 0; i < 300; ++i) {
    held.push_back(pp::Shape::createConvexTranslate(unit.get(), v(float(i), 0, 0)));
    children.push_back(held.back().get());
  }
  cstl::RefPtr<pp::Shape> list = pp::Shape::createList(children.data(), 300);
  cstl::RefPtr<pp::Shape> tree = pp::Shape::createBvTree(list.get());
  pp::RigidBodyInfo info;
  info.shape = tree.get();
  info.motionType = pp::kMotionFixed;
  cstl::RefPtr<pp::RigidBody> body = pp::RigidBody::create(info);
  EXPECT_EQ(gp::getListShape(*body), list.get());
  EXPECT_EQ(gp::getBvTreeShape(*body), tree.get());
  list->setChildEnabled(1, false);
  // Child 280 is disabled as well but has a key above 255, so the count drops by one, from 300 to
  // 299, and not by two.
  list->setChildEnabled(280, false);
  EXPECT_EQ(gp::countEnabledChildren(*list), 299) << "keys above 255 count as enabled";
  gp::rebuildListShape(*body);
  pp::Shape* rebuilt = gp::getListShape(*body);
  // The old list and tree are still held here, so their addresses cannot be reused and a different
  // pointer proves that a new object was made.
  ASSERT_NE(rebuilt, list.get());
  EXPECT_NE(gp::getBvTreeShape(*body), tree.get()) << "a new tree over the new list";
  EXPECT_EQ(rebuilt->child(7), list->child(7)) << "the same children in key order";
  EXPECT_FALSE(rebuilt->isChildEnabled(1));
  EXPECT_TRUE(rebuilt->isChildEnabled(2));
  cstl::RefPtr<pp::RigidBody> plain = pp::RigidBody::create([&] {
    pp::RigidBodyInfo i;
    i.shape = unit.get();
    return i;
  }());
  // A body whose shape is a plain box has neither a list nor a tree, and both lookups answer null.
  EXPECT_EQ(gp::getListShape(*plain), nullptr);
  EXPECT_EQ(gp::getBvTreeShape(*plain), nullptr);
}

}  // namespace
