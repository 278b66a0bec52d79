/*
 * Checks what the render queue submits, and in what order, without looking at pixels. The test
 * shader and entity append a line to gEvents when they are given constants, a material or a draw,
 * and a recording device logs the calls that reach it; the tests compare these logs with expected
 * lists. Items built by the fixture's item() are copied into a pass, and endPass draws those that
 * survive culling in the order the pass flags ask for. The event and name globals are shared by
 * all tests, so SetUp empties them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gfx/material/material.h"
#include "gfx/queue/render_item_list.h"
#include "gfx/queue/render_queue.h"
#include "gfx/scene/camera.h"
#include "gfx/scene/render_entity.h"
#include "gfx/scene/render_item.h"
#include "gfx/scene/scene_node.h"
#include "gfx/shader/shader.h"
#include "gfx/state/render_state.h"
#include "gfx/tests/recording_render_device.h"
#include "math/types/matrix44.h"

namespace gfx {
namespace {

namespace gpu = platform::gpu;
using math::AABB;
using math::Matrix44;
using math::Vector4;

// What a pass did, in order: "camera S", "object S", "material M", "state K", "draw E".
std::vector<std::string> gEvents;

// Logs what the pass asks of a shader and uploads no constants, so the events show where the pass
// repeats a call and where it skips one.
class CountingShader : public Shader {
 public:
  explicit CountingShader(std::string name) : Shader(nullptr, 0, 0), name_(std::move(name)) {}
  void setCameraConstants(const Camera&, std::uint32_t pass) override { gEvents.push_back("camera " + tagged(pass)); }
  void setObjectConstants(const SceneNode&, const Camera&, std::uint32_t pass) override {
    gEvents.push_back("object " + tagged(pass));
  }
  void applyMaterial(const Material&, std::uint32_t) override;
  void reservedOperation(void*, void*) override {}
  const std::string& name() const { return name_; }

 private:
  // Pass 0 adds no suffix: shader A gives "A" in pass 0 and "A/3" in pass 3. Material events do
  // not carry the pass.
  std::string tagged(std::uint32_t pass) const { return pass ? name_ + "/" + std::to_string(pass) : name_; }
  std::string name_;
};

// Lets applyMaterial turn the address it gets into the name given in the fixture's material().
// Looking up an unregistered address inserts an empty name.
std::map<const Material*, std::string> gMaterialNames;

void CountingShader::applyMaterial(const Material& material, std::uint32_t) {
  gEvents.push_back("material " + gMaterialNames[&material]);
  // Leaves a state behind for the pass to put back.
  RenderState::get()->setCullMode(CULL_CLOCKWISE);
}

// Besides the event it issues a one-triangle draw on the current device, so the device log has a
// call between the pass's marks. The kind matters for culling: with kind 2 the item's box is taken
// as already in world space.
class NamedEntity : public RenderEntity {
 public:
  NamedEntity(std::string name, std::int32_t kind = 0) : name_(std::move(name)), kind_(kind) {}
  void render(const SceneNode*, const Camera&) override {
    gEvents.push_back("draw " + name_);
    system::RenderDevice::currentDevice()->drawPrimitive(gpu::PT_TRIANGLELIST, 0, 1);
  }
  std::int32_t getKind() const override { return kind_; }

 private:
  std::string name_;
  std::int32_t kind_;
};

Matrix44 translation(float x, float y, float z) {
  Matrix44 m;
  Matrix44::setTranslation(m, {x, y, z, 1});
  return m;
}

class RenderQueueTest : public testing::RecordingRenderDeviceTest {
 protected:
  // RenderState is created on the device, so the base has to run first. The logs are cleared last,
  // because set-up may itself reach the device and several tests expect an empty call list.
  void SetUp() override {
    RecordingRenderDeviceTest::SetUp();
    ASSERT_TRUE(RenderState::create(system::RenderDevice::get()->device));
    RenderState::get()->setDefaults();
    queue_ = RenderQueue::create("async_renderer", 64, 8);
    ASSERT_NE(queue_, nullptr);
    // The view runs along +z: an item at z 5 is ahead of the camera, one at z -10 is behind it.
    camera_.lookAt({0, 0, 1, 0}, {0, 1, 0, 0});
    gEvents.clear();
    gMaterialNames.clear();
    fake().clearCalls();
  }
  // Takes things down in the reverse order of SetUp, so the queue and the state cache go before
  // the device.
  void TearDown() override {
    RenderQueue::destroy(queue_);
    RenderState::destroy();
    RecordingRenderDeviceTest::TearDown();
  }

  CountingShader* shader(const std::string& name) {
    // Held through unique_ptr, so a returned address stays valid while the vector grows and tests
    // can go on using earlier pointers.
    shaders_.push_back(std::make_unique<CountingShader>(name));
    return shaders_.back().get();
  }
  Material* material(CountingShader* s, const std::string& name) {
    materials_.push_back(std::make_unique<Material>(s));
    gMaterialNames[materials_.back().get()] = name;
    return materials_.back().get();
  }
  // An item drawn as `name`, its node at (x, y, z), with a unit box when boxed.
  RenderItem item(const std::string& name, Material* m, float x, float y, float z, bool boxed = false,
                  std::int32_t kind = 0) {
    // The item only points at its node and box. A deque does not move its elements when it grows
    // at the end, so earlier items stay valid; a vector could break them.
    nodes_.emplace_back();
    nodes_.back().world = translation(x, y, z);
    entities_.push_back(std::make_unique<NamedEntity>(name, kind));
    RenderItem i(&nodes_.back(), entities_.back().get(), m);
    if (boxed) {
      boxes_.push_back({{-0.5f, -0.5f, -0.5f, 0}, {0.5f, 0.5f, 0.5f, 0}});
      i.bounds = &boxes_.back();
    }
    return i;
  }
  std::vector<std::string> draws() const {
    std::vector<std::string> out;
    // rfind with position 0 can match only at the start, which makes it a prefix test; substr(5)
    // then drops "draw ".
    for (const std::string& e : gEvents)
      if (e.rfind("draw ", 0) == 0) out.push_back(e.substr(5));
    return out;
  }
  int count(const std::string& prefix) const {
    return static_cast<int>(std::count_if(gEvents.begin(), gEvents.end(),
                                          [&](const std::string& e) { return e.rfind(prefix, 0) == 0; }));
  }

  RenderQueue* queue_ = nullptr;
  Camera camera_;
  std::vector<std::unique_ptr<CountingShader>> shaders_;
  std::vector<std::unique_ptr<Material>> materials_;
  std::vector<std::unique_ptr<NamedEntity>> entities_;
  std::deque<SceneNode> nodes_;
  std::deque<AABB> boxes_;
};

TEST_F(RenderQueueTest, APassThatEndsEmptyLeavesNoMarkNoDrawAndNoStateChange) {
  // A pass that gathers no items sends neither beginEvent nor endEvent, so the device log stays
  // empty.
  RenderPass* pass = queue_->beginPass(camera_, 0, "empty");
  ASSERT_NE(pass, nullptr);
  EXPECT_EQ(queue_->getCurrentPass(), pass);
  // An item without a material is not taken.
  RenderItem bare = item("bare", nullptr, 0, 0, 5);
  RenderQueue::addItem(pass, bare, nullptr);
  EXPECT_EQ(pass->itemCount, 0u);
  RenderQueue::endPass(pass);
  EXPECT_EQ(queue_->getCurrentPass(), nullptr);
  EXPECT_TRUE(fake().calls().empty());
  EXPECT_TRUE(gEvents.empty());
}

TEST_F(RenderQueueTest, ANonEmptyPassDrawsInsideItsMarkAndPutsTheDefaultStatesBack) {
  Material* m = material(shader("S"), "M");
  const std::string longName(80, 'n');
  RenderPass* pass = queue_->beginPass(camera_, 0, longName.c_str());
  RenderQueue::addItem(pass, item("a", m, 0, 0, 5), nullptr);
  RenderQueue::endPass(pass);
  const std::vector<std::string>& calls = fake().calls();
  // Two marks and at least one call between them. The check also guards front() and back(), which
  // need a non-empty list.
  ASSERT_GE(calls.size(), 3u);
  // The record keeps 31 bytes of the name; the mark would keep 63.
  EXPECT_EQ(calls.front(), "beginEvent(" + longName.substr(0, RenderPass::kNameSize - 1) + ")");
  EXPECT_EQ(calls.back(), "endEvent()");
  EXPECT_EQ(gEvents, (std::vector<std::string>{"camera S", "object S", "material M", "draw a"}));
  EXPECT_EQ(RenderState::get()->cullMode(), CULL_NONE) << "the material's cull mode was put back";
  // Ending a pass does not give its items back; they count as used until the queue is reset.
  EXPECT_EQ(queue_->getItemsUsed(), 1u);
}

TEST_F(RenderQueueTest, WithoutCullingABoxWhollyOutsideIsStillDrawn) {
  Material* m = material(shader("S"), "M");
  // The same three items go in twice. With flags 0 the boxed item behind the camera is dropped,
  // while the unboxed one at the same place stays, as it has no bounds to test.
  for (std::uint32_t flags : {0u, RenderPass::kNoCulling}) {
    gEvents.clear();
    RenderPass* pass = queue_->beginPass(camera_, flags, "cull");
    RenderQueue::addItem(pass, item("inside", m, 0, 0, 10, true), nullptr);
    RenderQueue::addItem(pass, item("behind", m, 0, 0, -10, true), nullptr);
    RenderQueue::addItem(pass, item("unboxed", m, 0, 0, -10), nullptr);
    RenderQueue::endPass(pass);
    if (flags)
      EXPECT_EQ(draws(), (std::vector<std::string>{"inside", "behind", "unboxed"}));
    else
      EXPECT_EQ(draws(), (std::vector<std::string>{"inside", "unboxed"})) << "kept items keep their order";
  }
}

TEST_F(RenderQueueTest, TheShaderSortGroupsShadersAndWithinThemMaterials) {
  CountingShader* shaders[3] = {shader("S0"), shader("S1"), shader("S2")};
  Material* materials[6];
  // Two materials per shader: M0 and M1 use S0, M2 and M3 use S1, M4 and M5 use S2.
  for (int i = 0; i < 6; ++i) materials[i] = material(shaders[i / 2], "M" + std::to_string(i));
  RenderPass* pass = queue_->beginPass(camera_, RenderPass::kSortByShader, "opaque");
  // Interleaved so that insertion order would change shader at every item.
  for (int i = 0; i < 30; ++i) {
    // 7 leaves 1 when divided by 6, so m runs 0, 1, 2, 3, 4, 5, 0 and so on: five items for each
    // material and no two neighbours with the same one.
    int m = (i * 7) % 6;
    RenderQueue::addItem(pass, item("M" + std::to_string(m), materials[m], 0, 0, 5), nullptr);
  }
  RenderQueue::endPass(pass);

  std::vector<std::string> order = draws();
  ASSERT_EQ(order.size(), 30u);
  // True when no value comes back after its run has ended. S0 S0 S1 passes; S0 S1 S0 fails at the
  // third entry, which differs from its neighbour but is already in seen. Which run comes first is
  // left open.
  auto contiguous = [](const std::vector<std::string>& runs) {
    std::vector<std::string> seen;
    for (std::size_t i = 0; i < runs.size(); ++i) {
      if (i > 0 && runs[i] == runs[i - 1]) continue;
      if (std::find(seen.begin(), seen.end(), runs[i]) != seen.end()) return false;
      seen.push_back(runs[i]);
    }
    return true;
  };
  std::vector<std::string> shaderOfDraw;
  // Recovers the shader from the digit in the material's name: M5 gives 5 / 2 = 2, so S2. This
  // holds for one-digit numbers only.
  for (const std::string& m : order) shaderOfDraw.push_back("S" + std::to_string((m[1] - '0') / 2));
  EXPECT_TRUE(contiguous(shaderOfDraw)) << "each shader's items are together";
  EXPECT_TRUE(contiguous(order)) << "and within a shader each material's";
  EXPECT_EQ(count("camera "), 3) << "camera constants once per shader run";
  EXPECT_EQ(count("material "), 6) << "a material once per material run";
  EXPECT_EQ(count("object "), 30) << "object constants for every item";
}

TEST_F(RenderQueueTest, UnsortedSubmissionSkipsOnlyWhatTheItemBeforeSet) {
  CountingShader* a = shader("A");
  CountingShader* b = shader("B");
  Material* a1 = material(a, "a1");
  Material* a2 = material(a, "a2");
  Material* b1 = material(b, "b1");
  // The 3 is the shader pass, which comes back as "/3" in the camera and object events.
  RenderPass* pass = queue_->beginPassWithSettings(camera_, PassSettings{nullptr, 0, 3, {0, 0}, -1}, 0, "runs");
  // An item is compared only with the one just before it, so the last a1 sets camera constants and
  // material again although the first item had set the same ones.
  for (Material* m : {a1, a1, a2, b1, b1, a1}) RenderQueue::addItem(pass, item("x", m, 0, 0, 5), nullptr);
  RenderQueue::endPass(pass);
  std::vector<std::string> expected;
  // Builds the events of one item. A null camera or mat means the pass should skip that call;
  // object constants and the draw are expected every time.
  auto at = [&](const char* camera, const char* object, const char* mat) {
    if (camera) expected.push_back(std::string("camera ") + camera);
    expected.push_back(std::string("object ") + object);
    if (mat) expected.push_back(std::string("material ") + mat);
    expected.push_back("draw x");
  };
  at("A/3", "A/3", "a1");
  at(nullptr, "A/3", nullptr);
  at(nullptr, "A/3", "a2");
  at("B/3", "B/3", "b1");
  at(nullptr, "B/3", nullptr);
  at("A/3", "A/3", "a1");
  EXPECT_EQ(gEvents, expected);
}

TEST_F(RenderQueueTest, TheDepthSortsDrawTheFarthestFirst) {
  Material* m = material(shader("S"), "M");
  // With the camera at z -2, the item at z -5 has its box from -5.5 to -4.5, wholly behind the
  // view.
  camera_.setPosition({0, 0, -2, 0});
  struct Case {
    std::uint32_t flags;
    const char* name;
  };
  // These boxes are centred on their nodes, so both sort keys must give the same order; only the
  // last part of the test tells them apart.
  for (Case c : {Case{RenderPass::kSortByNodeDepth, "node"}, Case{RenderPass::kSortByBoundsDepth, "bounds"}}) {
    SCOPED_TRACE(c.name);
    gEvents.clear();
    RenderPass* pass = queue_->beginPass(camera_, c.flags, "blended");
    const float depths[] = {4, 12, -5, 8, 20, 6};
    for (float z : depths) RenderQueue::addItem(pass, item(std::to_string(int(z)), m, 1, 0, z, true), nullptr);
    RenderQueue::endPass(pass);
    // The item behind the camera is culled.
    EXPECT_EQ(draws(), (std::vector<std::string>{"20", "12", "8", "6", "4"}));
  }
  // The bounds' centre, not the node, decides for 0x20.
  gEvents.clear();
  RenderPass* pass = queue_->beginPass(camera_, RenderPass::kSortByBoundsDepth, "centres");
  RenderItem nearNode = item("far centre", m, 0, 0, 2, true);
  // The box is in the node's space, so its centre lies 21 past the node at z 2, beyond the middle
  // item at 10. A sort by node would draw the two the other way round.
  boxes_.push_back({{-1, -1, 20, 0}, {1, 1, 22, 0}});
  nearNode.bounds = &boxes_.back();
  RenderQueue::addItem(pass, item("middle", m, 0, 0, 10, true), nullptr);
  RenderQueue::addItem(pass, nearNode, nullptr);
  RenderQueue::endPass(pass);
  EXPECT_EQ(draws(), (std::vector<std::string>{"far centre", "middle"}));
}

TEST_F(RenderQueueTest, AddingBeyondAPassRoomDropsTheSurplus) {
  RenderQueue* small = RenderQueue::create("small", 4, 2);
  ASSERT_NE(small, nullptr);
  Material* m = material(shader("S"), "M");
  RenderPass* first = small->beginPass(camera_, 0, "first");
  for (int i = 0; i < 3; ++i) RenderQueue::addItem(first, item("first", m, 0, 0, 5), nullptr);
  RenderQueue::endPass(first);
  // A pass gets as room what the queue has left: 4 items less the 3 taken is 1, so two of the next
  // three adds are dropped.
  RenderPass* second = small->beginPass(camera_, 0, "second");
  EXPECT_EQ(second->room, 1u) << "what the first pass left";
  for (int i = 0; i < 3; ++i) RenderQueue::addItem(second, item("second", m, 0, 0, 5), nullptr);
  EXPECT_EQ(second->itemCount, 1u);
  RenderQueue::endPass(second);
  EXPECT_EQ(draws(), (std::vector<std::string>{"first", "first", "first", "second"}));
  EXPECT_EQ(small->getItemsUsed(), 4u);

  // Resetting gives back items and passes alike and stamps the queue with the device's frame
  // count.
  small->reset();
  EXPECT_EQ(small->getItemsUsed(), 0u);
  EXPECT_EQ(small->getPassesUsed(), 0u);
  EXPECT_EQ(small->getFrameStamp(), system::RenderDevice::get()->getFrameCount());
  RenderQueue::destroy(small);
}

TEST_F(RenderQueueTest, ANinthPassIsNullAndUsingItDoesNothing) {
  Material* m = material(shader("S"), "M");
  // Uses up the eight passes SetUp asked for. They stay empty, so nothing may reach either log.
  for (int i = 0; i < 8; ++i) EXPECT_NE(queue_->beginPass(camera_, 0, "pass"), nullptr);
  RenderPass* ninth = queue_->beginPass(camera_, 0, "ninth");
  EXPECT_EQ(ninth, nullptr);
  RenderQueue::addItem(ninth, item("x", m, 0, 0, 5), nullptr);
  RenderItemList list(2, mem::getSystemDefaultPool());
  RenderItem listed = item("x", m, 0, 0, 5);
  list.add(&listed);
  const RenderItemList* lists[] = {&list};
  // A mask and value of 0 let any item through, so the result of 0 comes from the null pass and
  // not from the filter.
  EXPECT_EQ(RenderQueue::addFiltered(ninth, lists, {0, 0}, nullptr), 0u);
  RenderQueue::endPass(ninth);
  EXPECT_TRUE(gEvents.empty());
  EXPECT_TRUE(fake().calls().empty());
}

TEST_F(RenderQueueTest, ItemsInAPassAreCopiesAndASubstituteReplacesTheirMaterial) {
  Material* m = material(shader("S"), "M");
  Material* other = material(shader("T"), "other");
  RenderPass* pass = queue_->beginPass(camera_, 0, "copies");
  RenderItem original = item("original", m, 0, 0, 5);
  RenderQueue::addItem(pass, original, nullptr);
  RenderQueue::addItem(pass, original, other);
  // These changes must not reach the pass. If it kept a pointer to the caller's item, endPass
  // would meet a null entity and node.
  original.material = other;
  original.entity = nullptr;
  original.node = nullptr;
  RenderQueue::endPass(pass);
  EXPECT_EQ(gEvents, (std::vector<std::string>{"camera S", "object S", "material M", "draw original", "camera T",
                                               "object T", "material other", "draw original"}));
}

TEST_F(RenderQueueTest, AFilteredAddTakesTheMatchingItemsOfEveryListUntilFull) {
  RenderQueue* small = RenderQueue::create("small", 3, 1);
  Material* m = material(shader("S"), "M");
  Material* substitute = material(shader("T"), "T");
  RenderItemList one(4, mem::getSystemDefaultPool()), two(4, mem::getSystemDefaultPool());
  std::deque<RenderItem> items;
  // Against mask 7 and value 3, 0x01000003, 0x3 and 0x13 match (0x13 & 7 = 3), while 0x2 lacks bit
  // 0 and 0x7 has bit 2 set. Were the top byte compared, 0x01000003 would fail as well.
  const std::uint32_t flags[] = {0x01000003, 0x2, 0x3, 0x7, 0x13};
  for (std::uint32_t f : flags) {
    items.push_back(item(std::to_string(f), m, 0, 0, 5));
    items.back().filterFlags = f;
    (items.size() <= 2 ? one : two).add(&items.back());
  }
  // The null entry has to be skipped without ending the walk, since two of the three matches are
  // in the list after it.
  const RenderItemList* lists[] = {&one, nullptr, &two};
  RenderPass* pass = small->beginPass(camera_, 0, "filtered");
  // Bits 0 and 1 set and bit 2 clear; the top byte is not compared.
  EXPECT_EQ(RenderQueue::addFiltered(pass, lists, {0xFF000007, 0x3}, substitute), 3u);
  RenderQueue::endPass(pass);
  EXPECT_EQ(draws(), (std::vector<std::string>{std::to_string(0x01000003), "3", "19"}));
  EXPECT_EQ(count("material T"), 1);
  RenderQueue::destroy(small);
}

std::vector<std::uint32_t> gKeys;

// Turns blending on through the table the pass hands over, so the test can see a state change that
// the pass must undo. Bit 0 of the blend word is the enable bit.
void recordKey(std::uint32_t key, const RenderStateSetters& setters) {
  gKeys.push_back(key);
  setters.blend(nullptr, RenderState::kDefaultBlend | 1);
}

TEST_F(RenderQueueTest, TheStateCallbackRunsForEachNewNonZeroKey) {
  Material* m = material(shader("S"), "M");
  for (RenderStateCallback callback : {static_cast<RenderStateCallback>(nullptr), &recordKey}) {
    gKeys.clear();
    fake().clearCalls();
    PassSettings settings;
    settings.stateCallback = callback;
    RenderPass* pass = queue_->beginPassWithSettings(camera_, settings, 0, "keys");
    // Traced in order: 0 calls nothing, 5 calls, the second 5 is a repeat, 7 calls, 0 calls
    // nothing but ends the run, and so the last 7 calls again. That leaves 5, 7, 7.
    for (std::uint32_t key : {0u, 5u, 5u, 7u, 0u, 7u}) {
      RenderItem i = item("k", m, 0, 0, 5);
      i.stateKey = key;
      RenderQueue::addItem(pass, i, nullptr);
    }
    RenderQueue::endPass(pass);
    if (callback) {
      EXPECT_EQ(gKeys, (std::vector<std::uint32_t>{5, 7, 7}));
      EXPECT_NE(std::find(fake().calls().begin(), fake().calls().end(), "setRenderState(ALPHABLENDENABLE, 1)"),
                fake().calls().end())
          << "the table's setters reach the device through the cache";
    } else {
      EXPECT_TRUE(gKeys.empty());
    }
  }
  EXPECT_EQ(fake().renderState(gpu::RS_ALPHABLENDENABLE), 0u) << "blending off after the pass";
}

TEST_F(RenderQueueTest, PassesTakeTheirCamerasAndSettings) {
  Camera cull;
  cull.setPosition({0, 0, 100, 0});
  PassSettings settings;
  settings.shaderPass = 2;
  settings.callerTag = 9;
  // The pass keeps the two cameras apart: the first argument is for drawing, the second for
  // culling. No items are added, so only the record's fields are looked at.
  RenderPass* pass = queue_->beginPassWithCullCamera(camera_, cull, settings, RenderPass::kSortByShader, "cams");
  ASSERT_NE(pass, nullptr);
  EXPECT_STREQ(pass->name, "cams");
  EXPECT_EQ(pass->queue, queue_);
  EXPECT_EQ(pass->flags, RenderPass::kSortByShader);
  EXPECT_EQ(pass->settings.shaderPass, 2u);
  EXPECT_EQ(pass->settings.callerTag, 9);
  EXPECT_EQ(pass->drawCamera.position.z, camera_.position.z);
  EXPECT_EQ(pass->cullCamera.position.z, 100.0f);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(pass) % 16, 0u);
  RenderPass* plain = queue_->beginPass(camera_, 0, nullptr);
  EXPECT_EQ(plain->settings.callerTag, -1);
  EXPECT_EQ(plain->settings.stateCallback, nullptr);
  EXPECT_STREQ(plain->name, "");
  RenderQueue::endPass(pass);
  RenderQueue::endPass(plain);
}

// Outside when all eight corners, placed by the matrix, lie beyond one clip plane.
bool bruteForceVisible(const AABB& box, const Matrix44& toWorld, const Matrix44& viewProjection) {
  // One counter per clip plane, each holding how many corners lie beyond it.
  int outside[6] = {};
  for (int c = 0; c < 8; ++c) {
    // The bits of c pick the corner: c = 5 is binary 101 and takes max x, min y and max z.
    Vector4 corner{c & 1 ? box.max.x : box.min.x, c & 2 ? box.max.y : box.min.y, c & 4 ? box.max.z : box.min.z, 1};
    Vector4 world, clip;
    math::transformPoint(world, corner, toWorld);
    world.w = 1;
    Matrix44::transformVector4(clip, world, viewProjection);
    outside[0] += clip.x < -clip.w;
    outside[1] += clip.x > clip.w;
    outside[2] += clip.y < -clip.w;
    outside[3] += clip.y > clip.w;
    // Clip depth runs from 0 to w, unlike x and y, which run from -w to w.
    outside[4] += clip.z < 0;
    outside[5] += clip.z > clip.w;
  }
  // The eight corners must be beyond the same plane. A box whose corners are split between planes
  // counts as visible even if it misses the view.
  return std::none_of(std::begin(outside), std::end(outside), [](int n) { return n == 8; });
}

TEST_F(RenderQueueTest, CullingAgreesWithTheEightCornersOfEachBox) {
  struct Case {
    const char* name;
    Vector4 node;
    float turnY;  // radians about y
    AABB box;
    std::int32_t kind;
    bool visible;
  };
  const AABB unit = {{-0.5f, -0.5f, -0.5f, 0}, {0.5f, 0.5f, 0.5f, 0}};
  // Twenty units long in x. At z -3 it lies wholly behind the camera; turned a quarter about y it
  // spans z -13 to 7 and reaches into view.
  const AABB rod = {{-10, -0.1f, -0.1f, 0}, {10, 0.1f, 0.1f, 0}};
  const AABB worldAhead = {{-1, -1, 9, 0}, {1, 1, 11, 0}};
  const AABB worldBehind = {{-1, -1, -11, 0}, {1, 1, -9, 0}};
  const Case cases[] = {
      {"inside", {0, 0, 10, 1}, 0, unit, 0, true},
      {"outside on the left", {-50, 0, 10, 1}, 0, unit, 0, false},
      {"straddling the right plane", {5.5f, 0, 10, 1}, 0, unit, 0, true},
      {"straddling the top plane", {0, 4.4f, 10, 1}, 0, unit, 0, true},
      {"above the top plane", {0, 5.5f, 10, 1}, 0, unit, 0, false},
      {"behind the camera", {0, 0, -10, 1}, 0, unit, 0, false},
      {"straddling the near plane", {0, 0, 1, 1}, 0, unit, 0, true},
      {"beyond the far plane", {0, 0, 2100, 1}, 0, unit, 0, false},
      {"a rod behind, across the view", {0, 0, -3, 1}, 0, rod, 0, false},
      {"the rod turned to reach forward", {0, 0, -3, 1}, 1.5707964f, rod, 0, true},
      {"kind 2: its world box ahead, its node behind", {0, 0, -100, 1}, 0, worldAhead, 2, true},
      {"kind 2: its world box behind, its node ahead", {0, 0, 10, 1}, 0, worldBehind, 2, false},
  };
  Material* m = material(shader("S"), "M");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gEvents.clear();
    RenderItem i = item("x", m, 0, 0, 0, false, c.kind);
    // The turn fills the matrix before row 3 gets the position, so the box turns about the node's
    // origin and is then moved to c.node.
    Matrix44::setRotationY(i.node->world, c.turnY);
    i.node->world.m[3][0] = c.node.x;
    i.node->world.m[3][1] = c.node.y;
    i.node->world.m[3][2] = c.node.z;
    boxes_.push_back(c.box);
    i.bounds = &boxes_.back();
    Matrix44 identity = translation(0, 0, 0);
    // A kind 2 box is already in world space, so its node must not move it.
    const Matrix44& toWorld = c.kind == 2 ? identity : i.node->world;
    // Checks the table against the corner count first, so a wrong expectation is not mistaken for
    // a culling error.
    EXPECT_EQ(bruteForceVisible(c.box, toWorld, camera_.viewProjection), c.visible) << "the table is right";
    RenderPass* pass = queue_->beginPass(camera_, 0, "cull");
    RenderQueue::addItem(pass, i, nullptr);
    RenderQueue::endPass(pass);
    EXPECT_EQ(draws().size(), c.visible ? 1u : 0u);
    // There are twelve cases and the queue has eight passes. Without this reset the ninth
    // beginPass would return null and nothing more would be drawn.
    queue_->reset();
  }
}

}  // namespace
}  // namespace gfx
