/*
 * Runs ParticleSystemManager against a fake renderer and checks what comes out: the order and
 * values of instances, the draws, the registry of systems and the reports of finished ones. The
 * ManagerTest fixture begins a frame, its system() writes particles straight into the manager's
 * store, and render() turns them into instances that the tests read back from the fake's memory.
 * The drawing tests run no simulation step, so positions and ages are exactly those written. Lane
 * arithmetic and the radix sort are tested on their own, against known bit patterns and the
 * standard library.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "gfx/particle/lanes.h"
#include "gfx/particle/particle_instances.h"
#include "gfx/particle/particle_system.h"
#include "gfx/particle/particle_system_manager.h"
#include "gfx/particle/renderer.h"
#include "gfx/particle/tests/particle_records.h"
#include "gfx/scene/camera.h"
#include "gfx/scene/scene_node.h"
#include "gfx/tex/texture.h"

namespace {

using part::AnimDirectionalParticleSystem;
using part::ParticleInstance;
using part::ParticleRecord;
using part::ParticleSystemManager;
using part::SortRecord;
using parttest::Record;

// Keeps what the manager copies and draws.
class FakeRenderer : public part::Renderer {
 public:
  explicit FakeRenderer(std::uint32_t capacity) : memory(capacity * kInstanceSize), capacity(capacity) {}
  void render(std::uint32_t first, std::uint32_t count, const gfx::Camera&, bool) override {
    draws.push_back({first, count});
  }
  std::uint32_t getInstanceCount() const override { return count; }
  gfx::Material* getMaterial() override { return nullptr; }
  // Counts a flip only if instances were set since the last one, then takes the count back to
  // zero. A test that reads count after render() therefore sees what that render left.
  void flip() override {
    if (count) ++flips;
    count = 0;
  }
  void lock() override { locked = true; }
  void unlock() override { locked = false; }
  std::uint32_t getCapacity() const override { return capacity; }
  // Null outside lock and unlock, so copying without the lock finds no memory to write to.
  // instance() reads the same bytes whether locked or not.
  std::uint8_t* lockedMemory() override { return locked ? memory.data() : nullptr; }
  void setInstanceCount(std::uint32_t n) override { count = n; }
  const ParticleInstance& instance(std::uint32_t i) const {
    return *reinterpret_cast<const ParticleInstance*>(memory.data() + i * kInstanceSize);
  }

  std::vector<std::uint8_t> memory;
  std::uint32_t capacity, count = 0;
  bool locked = false;
  int flips = 0;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> draws;
};

// Widens a half float by moving the exponent bias from 15 to 127 (hence 112) and the ten mantissa
// bits up by 13: 0x3C00 has e = 15, which becomes 127, giving 1.0. Subnormal halves come back as
// signed zero, and e = 31 gives infinity even for a NaN.
float unhalf(std::uint16_t h) {
  std::uint32_t sign = (h & 0x8000u) << 16, e = h >> 10 & 0x1F, m = h & 0x3FF;
  std::uint32_t bits = e == 0 ? sign : e == 31 ? sign | 0x7F800000 : sign | (e + 112) << 23 | m << 13;
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

class ManagerTest : public ::testing::Test {
 protected:
  ManagerTest() : texture(64, 32, "atlas") {
    auto r = std::make_unique<FakeRenderer>(100);
    // The manager takes ownership below; this pointer stays good for as long as the manager lives.
    renderer = r.get();
    manager = std::make_unique<ParticleSystemManager>(20, 1000, 100, std::move(r));
    record.params.texture.setStatic(&texture);
    record.params.drawDepthMax = 1000;
    EXPECT_TRUE(record.params.buildCurveTable());
    manager->beginFrame();
  }
  // A system holding the particles, with a box round them.
  AnimDirectionalParticleSystem* system(const std::vector<ParticleRecord>& particles, const Record& r) {
    AnimDirectionalParticleSystem* s = manager->createAnimDirectionalSystem(100, &r.params, &node, nullptr, ~0u);
    EXPECT_NE(s, nullptr);
    part::ParticleVertexBuffer& store = manager->store();
    // Begin and end bracket consecutive records, so one system's particles must all be written
    // before the next system is made.
    s->particlesBegin = store.writePointer;
    for (const ParticleRecord& p : particles) *store.writePointer++ = p;
    s->particlesEnd = store.writePointer;
    s->particleCount = static_cast<std::uint32_t>(particles.size());
    s->boundsMin = {-100, -100, -100, 0};
    s->boundsMax = {100, 100, 100, 0};
    return s;
  }
  // Age is lifetime less remaining, so the particle has age 0. It lies on the z axis, since the
  // other fields are zeroed.
  static ParticleRecord at(float z, std::uint32_t color = 0xFF808080) {
    ParticleRecord p{};
    p.z = z;
    p.lifetime = p.remaining = 1;
    p.size = p.sizeMultiplier = 1;
    p.color = color;
    return p;
  }

  gfx::tex::Texture texture;
  Record record;
  gfx::SceneNode node;
  gfx::Camera camera;
  FakeRenderer* renderer;
  // Declared last and so destroyed first, while the record, node and texture that its systems
  // point at still exist.
  std::unique_ptr<ParticleSystemManager> manager;
};

// The low colour byte repeats the depth (0x14 is 20) and so names each instance after sorting.
// Depths 5 and 20 from one system and 10 from another must interleave as 20, 10, 5.
TEST_F(ManagerTest, ThreeParticlesAreCopiedFarthestFirstInOneDraw) {
  system({at(5, 0xFF000005), at(20, 0xFF000014)}, record);
  system({at(10, 0xFF00000A)}, record);
  manager->render(camera, ~0u);
  ASSERT_EQ(renderer->draws.size(), 1u);
  EXPECT_EQ(renderer->draws[0], (std::pair<std::uint32_t, std::uint32_t>{0, 3}));
  EXPECT_EQ(renderer->count, 3u);
  EXPECT_EQ(renderer->instance(0).color, 0xFF000014u);
  EXPECT_EQ(renderer->instance(1).color, 0xFF00000Au);
  EXPECT_EQ(renderer->instance(2).color, 0xFF000005u);
  EXPECT_EQ(manager->instancesThisFrame(), 3u);
}

// Three renders leave two draws and one counted flip. The first sets no instances; the third has
// to flip away the instance left by the second before it draws again in the same frame.
TEST_F(ManagerTest, AFrameDrawingNothingDoesNotFlip) {
  manager->render(camera, ~0u);
  EXPECT_EQ(renderer->draws.size(), 0u);
  system({at(5)}, record);
  manager->render(camera, ~0u);
  manager->render(camera, ~0u);
  EXPECT_EQ(renderer->flips, 1);
  EXPECT_EQ(renderer->draws.size(), 2u);
}

TEST_F(ManagerTest, InvisibleParticlesGiveNoInstance) {
  Record thin;
  thin.params.texture.setStatic(&texture);
  thin.params.drawDepthMax = 1000;
  thin.params.quadWidth = 0;
  ASSERT_TRUE(thin.params.buildCurveTable());
  record.params.drawDepthMin = 2;
  record.params.drawDepthMax = 50;
  // In order: alpha 0, nearer than the minimum of 2, farther than the maximum of 50, and one
  // visible particle. The thin record's particle has a fitting depth but a quad of width 0.
  system({at(10, 0x00FFFFFF), at(1), at(60), at(10)}, record);
  system({at(10)}, thin);
  manager->render(camera, ~0u);
  EXPECT_EQ(renderer->count, 1u);
}

TEST_F(ManagerTest, ParticlesOfARecordWithoutItsTextureAreNotDrawn) {
  Record bare;
  bare.params.drawDepthMax = 1000;
  // The curve table is built as in the fixture, so that the missing texture is what keeps the
  // particle from being drawn.
  ASSERT_TRUE(bare.params.buildCurveTable());
  system({at(10)}, bare);
  manager->render(camera, ~0u);
  EXPECT_EQ(renderer->count, 0u);
  EXPECT_TRUE(renderer->draws.empty());
}

TEST_F(ManagerTest, InstancesCarryTheFrameSizeAndRotation) {
  record.params.atlasColumns = 4;
  record.params.atlasRows = 2;
  record.params.atlasFrameRate = 10;
  record.params.additiveBlend = 1;
  record.frames.clear();
  for (int i = 0; i < 8; ++i) record.frames.push_back({8.0f * i, 0, 8, 16, 0, 0, 0, 0});
  record.frames[1] = {8, 0, 8, 16, 2, 2, 4, 4};
  // Refilling the vector may have moved its storage, so the record must be pointed at the frames
  // again.
  record.link();
  ParticleRecord p = at(10);
  // Age 0.95 at 10 frames a second is 9.5, half a frame from either neighbour, so rounding in the
  // subtraction cannot pick another frame.
  p.remaining = p.lifetime - 0.95f;  // aged 0.95 s: frame 9 mod 8
  system({p}, record);
  manager->render(camera, ~0u);
  ASSERT_EQ(renderer->count, 1u);
  const ParticleInstance& i = renderer->instance(0);
  // Frame 1: 8 x 16 of 16 x 20 with margins; u centre (8 + 4) / 64, negated for additive.
  EXPECT_FLOAT_EQ(unhalf(i.size[0]), 0.5f);
  EXPECT_NEAR(unhalf(i.size[1]), 0.8f, 1e-3f);  // 16 of 20 texels, truncated to a half
  // Texture coordinates are 16-bit fractions of 32767, truncated: 12 * 32767 / 64 gives 6143. The
  // v centre is 8 of 32 texels, and the third value is half the frame's width, 4 of 64.
  EXPECT_EQ(i.atlas[0], -static_cast<std::int16_t>(12 * 32767 / 64));
  EXPECT_EQ(i.atlas[1], static_cast<std::int16_t>(8 * 32767 / 32));
  EXPECT_EQ(i.atlas[2], static_cast<std::int16_t>(4 * 32767 / 64));
  // View space looks along negative z, so a particle 10 in front of the camera is stored as -10.
  EXPECT_NEAR(unhalf(i.position[2]), -10, 0.01f);
}

TEST_F(ManagerTest, AlignedToVelocityAParticleMovingRightTurnsAQuarter) {
  record.params.alignToVelocity = 1;
  ParticleRecord p = at(10);
  // The camera looks along +z with +y up: its right axis is world -x.
  p.vx = -3;
  system({p}, record);
  manager->render(camera, ~0u);
  ASSERT_EQ(renderer->count, 1u);
  // The fourth position value holds the rotation. Halves between 1 and 2 lie 1/1024 apart, which
  // the tolerance has to allow for.
  EXPECT_NEAR(unhalf(renderer->instance(0).position[3]), 1.5707963f, 2e-3f);
}

// 65536 exceeds the largest half and becomes infinity; 1e-5 is below the smallest normal half,
// about 6.1e-5, and becomes zero. The last value lies just under 1 + 1/1024 and must drop to 1
// where rounding to nearest would go up.
TEST(ParticleLanes, HalfFloatsTruncate) {
  struct Case {
    float value;
    std::uint16_t half;
  } cases[] = {{1.0f, 0x3C00}, {65536.0f, 0x7C00}, {1.0e-5f, 0}, {-2.0f, 0xC000}, {1.0009765f, 0x3C00}};
  for (const Case& c : cases) EXPECT_EQ(part::lanes::toHalf(c.value), c.half) << c.value;
}

TEST(ParticleLanes, Atan2FollowsTheLibrary) {
  std::mt19937 random(52);
  std::uniform_real_distribution<float> any(-10, 10);
  for (int i = 0; i < 1000; ++i) {
    float y = any(random), x = any(random);
    // The aligned store needs a 16-byte boundary. All four lanes get the same input, so checking
    // the first is enough.
    alignas(16) float out[4];
    _mm_store_ps(out, part::lanes::atan2(_mm_set1_ps(y), _mm_set1_ps(x)));
    EXPECT_NEAR(out[0], std::atan2(y, x), 1e-5f) << y << " " << x;
  }
}

TEST(ParticleSort, EqualsAStableSortByDescendingKey) {
  std::mt19937 random(7);
  std::uniform_int_distribution<std::uint32_t> key(0, 50);
  std::uniform_int_distribution<std::uint32_t> wide(0, 0xFFFFFFFFu);
  for (std::uint32_t n : {4u, 64u, 5000u}) {
    std::vector<SortRecord> records(n), scratch(n);
    for (std::uint32_t i = 0; i < n; ++i) {
      // Two keys in three are built from two values of 0 to 50, so at most 2601 differ. With n =
      // 5000 there are 3333 of them, so duplicates are certain and the index shows whether equal
      // keys kept their order. The remaining keys may use all 32 bits.
      std::uint32_t k = i % 3 ? key(random) << 20 | key(random) : wide(random);
      records[i] = {i, k, i, i};
    }
    std::vector<SortRecord> expected = records;
    std::stable_sort(expected.begin(), expected.end(), [](const SortRecord& a, const SortRecord& b) { return a.key > b.key; });
    // The sorted result has to end up in records, not in scratch.
    part::radixSort(records.data(), scratch.data(), n);
    for (std::uint32_t i = 0; i < n; ++i) ASSERT_EQ(records[i].index, expected[i].index) << n << " " << i;
  }
}

// Destroying c, the last, moves nothing. Destroying a at place 0 brings b down from place 1, and
// b's registryIndex must follow or its own removal would hit the wrong place.
TEST_F(ManagerTest, DestroyingMovesTheLastSystemIntoThePlace) {
  AnimDirectionalParticleSystem* a = system({}, record);
  AnimDirectionalParticleSystem* b = system({}, record);
  AnimDirectionalParticleSystem* c = system({}, record);
  manager->destroySystem(c);
  EXPECT_EQ(manager->systemCount(), 2u);
  EXPECT_EQ(b->registryIndex, 1);
  manager->destroySystem(a);
  ASSERT_EQ(manager->systemCount(), 1u);
  EXPECT_EQ(manager->systemAt(0), b);
  EXPECT_EQ(b->registryIndex, 0);
}

TEST_F(ManagerTest, AFullRegistryMakesNoSystem) {
  // 20 rounds up to 32 places.
  for (int i = 0; i < 32; ++i) ASSERT_NE(manager->createAnimDirectionalSystem(10, &record.params, &node, nullptr, ~0u), nullptr);
  // The 33rd request gets null and leaves the 32 existing systems registered.
  EXPECT_EQ(manager->createAnimDirectionalSystem(10, &record.params, &node, nullptr, ~0u), nullptr);
  EXPECT_EQ(manager->statistics().systems, 32u);
  EXPECT_EQ(manager->statistics().systemCapacity, 32u);
}

// The listener is a plain function without context, so it records into a global that the test
// clears first.
std::vector<part::ParticleSystem*> gReported;
void report(part::ParticleSystem* s) { gReported.push_back(s); }

TEST_F(ManagerTest, FinishedSystemsAreReportedAtTheNextUpdate) {
  gReported.clear();
  manager->addFinishedListener(&report);
  AnimDirectionalParticleSystem* s = system({}, record);
  s->stopEmission();
  manager->update(0.016f, ~0u);
  EXPECT_TRUE(gReported.empty());
  manager->beginFrame();
  manager->update(0.016f, ~0u);
  ASSERT_EQ(gReported.size(), 1u);
  EXPECT_EQ(gReported[0], s);
  // The update that made the first report also found s finished again. Restarting does not
  // withdraw that finding, so the next update reports it and the one after adds nothing.
  s->restart();
  manager->beginFrame();
  manager->update(0.016f, ~0u);
  manager->beginFrame();
  manager->update(0.016f, ~0u);
  EXPECT_EQ(gReported.size(), 2u);  // the update that found it dead again
}

}  // namespace
