/*
 * Tests the particle simulation from its parts up to whole frames. PlaybackController and
 * CurveTable are checked alone, advanceParticles on short runs written by hand, and the rest
 * through SimulationTest, whose frame() swaps the store and then updates the systems in the order
 * they were made. At each update a system carries its particles into the current buffer and emits
 * new ones there, so the swap has to come first. Systems in one test share the store, the node and
 * one parameter record; the global random generator is put back to its initial state for each
 * test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "gfx/particle/curve_table.h"
#include "gfx/particle/particle_simulation.h"
#include "gfx/particle/particle_system.h"
#include "gfx/particle/tests/particle_records.h"
#include "gfx/scene/scene_node.h"
#include "math/random/random.h"

namespace {

using part::AnimDirectionalParticleSystem;
using part::CurveTable;
using part::PlaybackController;
using parttest::Record;

// Mode 2 wraps forward (0.9 + 0.3 gives 0.2), mode 3 wraps backward (0.1 - 0.3 gives 0.8), and
// mode 4 turns round at the end, so 1.2 reflects to 0.8 and the direction becomes 1. Modes 0 and 1
// play once, forward and backward: they stop, and time keeps its overshoot of 1.2 or -0.2 instead
// of being clamped.
TEST(PlaybackController, ModesWrapStopAndTurn) {
  struct Case {
    std::int32_t mode;
    float time, delta;
    float expected;
    std::int32_t state, direction;
  } cases[] = {
      {2, 0.9f, 0.3f, 0.2f, 0, 0},
      {3, 0.1f, 0.3f, 0.8f, 0, 1},
      {4, 0.9f, 0.3f, 0.8f, 0, 1},
      {0, 0.9f, 0.3f, 1.2f, 2, 0},
      {1, 0.1f, 0.3f, -0.2f, 2, 1},
  };
  for (const Case& c : cases) {
    PlaybackController p;
    p.setMode(c.mode);
    p.setRange(0, 1);
    p.restart();
    // Set after restart(), so each case begins at its own time whatever restart() leaves there.
    p.time = c.time;
    p.advance(c.delta);
    EXPECT_NEAR(p.time, c.expected, 1e-5f) << c.mode;
    EXPECT_EQ(p.state, c.state) << c.mode;
    EXPECT_EQ(p.direction, c.direction) << c.mode;
  }
}

// A range of length 0 gives nothing to wrap by. Time must be exactly 0.5, not NaN, and the
// controller goes on playing.
TEST(PlaybackController, AnEmptyCyclicRangeHoldsTheStart) {
  for (std::int32_t mode : {2, 3, 4}) {
    PlaybackController p;
    p.setMode(mode);
    p.setRange(0.5f, 0.5f);
    p.restart();
    p.advance(0.3f);
    EXPECT_EQ(p.time, 0.5f) << mode;
    EXPECT_EQ(p.state, PlaybackController::kPlaying) << mode;
  }
}

TEST(CurveTable, SamplesAndAreas) {
  const float hat[] = {0, 1, 0};
  EXPECT_FLOAT_EQ(CurveTable::sample(hat, 3, 0.25f), 0.5f);
  EXPECT_FLOAT_EQ(CurveTable::sample(hat, 3, 0.5f), 1.0f);
  EXPECT_FLOAT_EQ(CurveTable::sample(hat, 3, 7.0f), 0.0f);
  EXPECT_FLOAT_EQ(CurveTable::integrate(hat, 3, 0, 1), 0.5f);
  EXPECT_FLOAT_EQ(CurveTable::integrateWrapped(hat, 3, 0.5f, 2.5f), 1.0f);
  EXPECT_FLOAT_EQ(CurveTable::integrateWrapped(hat, 3, 0.75f, 1.25f),
                  CurveTable::integrate(hat, 3, 0.75f, 1) + CurveTable::integrate(hat, 3, 0, 0.25f));
  EXPECT_FLOAT_EQ(CurveTable::integrateWrapped(hat, 3, 0.75f, 1.25f), 0.125f);
  // One sample is a constant.
  const float one[] = {2};
  EXPECT_FLOAT_EQ(CurveTable::sample(one, 1, 0.3f), 2);
  EXPECT_FLOAT_EQ(CurveTable::integrate(one, 1, 0.25f, 0.75f), 1);
  EXPECT_FLOAT_EQ(CurveTable::integrateWrapped(one, 1, 0.5f, 2.5f), 4);
  // A missing curve reads as the fallback.
  EXPECT_EQ(CurveTable::sample(static_cast<const math::spline::UniformSpline*>(nullptr), 0.5f, 0), 0);
  // The cast selects the form that takes a spline; the form for a plain array has four arguments
  // as well.
  EXPECT_EQ(CurveTable::integrateWrapped(static_cast<const math::spline::UniformSpline*>(nullptr), 0, 1, 0), 0);
}

// Emission draws from this one global generator, so without a reset the results would depend on
// which tests ran before.
void resetRandom() { *math::Random::global() = math::Random{}; }

class SimulationTest : public ::testing::Test {
 protected:
  explicit SimulationTest(std::uint32_t capacity = 1000) : store(capacity) {
    resetRandom();
    // Long enough that particles do not die of age unless a test shortens it.
    record.params.lifetime = 100;
    record.params.playMode = 2;
    record.params.emissionScale = 10;
  }
  AnimDirectionalParticleSystem& make(std::uint32_t maxParticles = 10000) {
    // A test may have changed the curves since the last call, so the table is built anew from the
    // record as it now stands.
    record.params.freeCurveTable();
    EXPECT_TRUE(record.params.buildCurveTable());
    // Held by pointer, so references returned earlier stay valid when the vector grows.
    systems.push_back(std::make_unique<AnimDirectionalParticleSystem>(&store, maxParticles, &record.params, &node,
                                                                      nullptr, nullptr));
    return *systems.back();
  }
  // One frame: the store swaps, then every system updates.
  void frame(float step) {
    store.swap();
    for (auto& s : systems) s->update(step, 0xFFFFFFFFu);
  }
  void moveEmitter(float x, float y, float z) {
    // Row 3 of the world matrix is the translation.
    node.world.m[3][0] = x, node.world.m[3][1] = y, node.world.m[3][2] = z;
  }

  part::ParticleVertexBuffer store;
  Record record;
  gfx::SceneNode node;
  // Declared last and so destroyed first, before the store, record and node the systems point at.
  std::vector<std::unique_ptr<AnimDirectionalParticleSystem>> systems;
};

TEST_F(SimulationTest, TheRemainderCarriesToTheNextFrame) {
  AnimDirectionalParticleSystem& s = make();
  std::vector<std::uint32_t> counts;
  for (int i = 0; i < 6; ++i) {
    frame(0.05f);  // 0.05 of the rate curve times 10: half a particle
    counts.push_back(s.particleCount);
  }
  EXPECT_EQ(counts, (std::vector<std::uint32_t>{0, 1, 1, 2, 2, 3}));
}

// Each 0.1 step asks for 1000 particles, more than any limit here. A system takes the smaller of
// its creator's and its record's maximum when it is made, and a record maximum of 0 sets no limit.
TEST_F(SimulationTest, EmissionStopsAtTheLimitsOfSystemRecordAndStore) {
  record.params.emissionScale = 10000;
  record.params.maxParticles = 30;
  AnimDirectionalParticleSystem& byRecord = make(100);
  EXPECT_EQ(byRecord.maxParticles, 30u);
  AnimDirectionalParticleSystem& byCreator = make(20);
  EXPECT_EQ(byCreator.maxParticles, 20u);
  frame(0.1f);
  EXPECT_EQ(byRecord.particleCount, 30u);
  EXPECT_EQ(byCreator.particleCount, 20u);
  record.params.maxParticles = 0;
  AnimDirectionalParticleSystem& byStore = make(5000);
  for (int i = 0; i < 3; ++i) frame(0.1f);
  // The two older systems update first and hold 30 + 20 records, so 950 of the store's 1000
  // remain.
  EXPECT_EQ(byStore.particleCount, 1000u - 50u);
}

TEST_F(SimulationTest, AParticleWithLessLifeThanTheStepIsDropped) {
  AnimDirectionalParticleSystem& s = make();
  // Runs are read four records at a time from aligned memory, so the array is padded with zeroed
  // records past the two in use.
  alignas(16) part::ParticleRecord run[8] = {};
  run[0].lifetime = 1, run[0].remaining = 0.01f;
  run[1].lifetime = 1, run[1].remaining = 0.5f;
  part::ParticleVertexWriter writer(&store);
  // The box starts inside out, with its minimum above its maximum, so the first particle sets
  // both.
  part::Bounds box{part::lanes::splat(1e30f), part::lanes::splat(-1e30f)};
  part::advanceParticles(s, writer, run, 2, 0.016f, 0, {0, 0, 0, 0}, &box);
  // The survivor was second in the run but is written first: survivors are packed together with no
  // gap for the dropped one.
  ASSERT_EQ(writer.pending, 1u);
  EXPECT_FLOAT_EQ(writer.current()[0].remaining, 0.5f - 0.016f);
}

// The acceleration curve acts along the velocity, and a particle at rest has no direction. Gravity
// gives -10 * 0.5 = -5; had the curve's 5 joined in, vy would differ. The position moves by the
// new velocity, 5 * 0.5 = 2.5.
TEST_F(SimulationTest, AParticleAtRestFallsButGainsNoSpeedFromAcceleration) {
  record.params.gravity = 10;
  record.setCurve(Record::kAcceleration, {5, 5});
  AnimDirectionalParticleSystem& s = make();
  alignas(16) part::ParticleRecord run[4] = {};
  run[0].lifetime = run[0].remaining = 10;
  run[0].y = 100;
  part::ParticleVertexWriter writer(&store);
  part::Bounds box{part::lanes::splat(1e30f), part::lanes::splat(-1e30f)};
  part::advanceParticles(s, writer, run, 1, 0.5f, 0, {0, 0, 0, 0}, &box);
  ASSERT_EQ(writer.pending, 1u);
  const part::ParticleRecord& r = writer.current()[0];
  EXPECT_EQ(r.vx, 0);
  EXPECT_EQ(r.vz, 0);
  EXPECT_FLOAT_EQ(r.vy, -5);
  EXPECT_FLOAT_EQ(r.y, 100 - 2.5f);
  EXPECT_EQ(r.color, 0xFFFFFFFFu);
}

// The pool's blocks may hold anything: the records that a run's four-wide
// reads reach past the last one written are zeroed before any read them, in
// both buffers and after a system left out by its layer mask.
TEST_F(SimulationTest, TheRecordsReadPastTheLastWrittenAreZero) {
  // Bytes of 0xFF read as NaN floats, so a record that was not zeroed shows up.
  for (part::ParticleRecord* b : store.buffers)
    std::memset(static_cast<void*>(b), 0xFF, (store.capacity + part::ParticleVertexBuffer::kSpare) * sizeof *b);
  AnimDirectionalParticleSystem& s = make();
  const auto zeroAhead = [this] {
    const auto* bytes = reinterpret_cast<const unsigned char*>(store.writePointer);
    for (std::size_t i = 0; i < part::ParticleVertexBuffer::kReadAhead * sizeof(part::ParticleRecord); ++i)
      if (bytes[i] != 0) return false;
    return true;
  };
  for (int i = 0; i < 4; ++i) {
    // Each step adds 3.5 particles, so the run tends to end inside a group of four.
    frame(0.35f);
    EXPECT_GT(s.particleCount, 0u) << i;
    EXPECT_TRUE(zeroAhead()) << i;
  }
  store.swap();
  // No layer matches a mask of 0. The system is left out of the simulation but still copies its
  // particles, and must zero the records beyond them.
  s.update(0.35f, 0);
  EXPECT_GT(s.particleCount, 0u);
  EXPECT_TRUE(zeroAhead());
}

TEST_F(SimulationTest, ParticlesFollowTheEmitter) {
  record.params.followEmitter = 1;
  record.params.followFactor = 1;
  record.params.emissionScale = 0;
  AnimDirectionalParticleSystem& s = make();
  frame(0.02f);
  alignas(16) part::ParticleRecord seed[4] = {};
  seed[0].lifetime = seed[0].remaining = 10;
  std::memcpy(static_cast<void*>(store.writePointer), seed, sizeof seed[0]);
  // Begin has to be taken before advance() moves the write pointer past the seeded record.
  s.particlesBegin = store.writePointer;
  s.particleCount = 1;
  store.advance(1);
  // The particle has no speed of its own and a follow factor of 1, so it takes on the emitter's
  // whole movement, one unit a frame.
  for (int i = 1; i <= 3; ++i) {
    moveEmitter(static_cast<float>(i), 0, 0);
    frame(0.02f);
    ASSERT_EQ(s.particleCount, 1u);
    EXPECT_NEAR(s.particlesBegin->x, static_cast<float>(i), 1e-5f) << i;
  }
}

// With 1000 even draws, 500 are expected to be negative with a deviation of about 16, so the
// limits lie more than four deviations out. The reset generator makes the outcome repeatable. The
// sign may change, the magnitude of 90 may not.
TEST_F(SimulationTest, HalfTheParticlesSpinTheOtherWay) {
  record.params.randomSpinDirection = 1;
  record.params.spinSpeed = 90;
  record.params.emissionScale = 1000;
  AnimDirectionalParticleSystem& s = make();
  frame(1.0f);
  ASSERT_EQ(s.particleCount, 1000u);
  int negative = 0;
  for (const part::ParticleRecord* r = s.particlesBegin; r != s.particlesEnd; ++r) {
    EXPECT_EQ(std::fabs(r->spin), 90);
    negative += r->spin < 0;
  }
  EXPECT_GT(negative, 430);
  EXPECT_LT(negative, 570);
}

TEST_F(SimulationTest, TheSameSeedsAndStepsGiveTheSameStores) {
  record.params.emissionScale = 400;
  record.params.lifetime = 0.3f;
  record.params.lifetimeRandom = 0.2f;
  record.params.speedRandom = 3;
  record.params.spreadAngleA = 1;
  record.params.gravity = 9.8f;
  record.params.spinSpeedRandom = 30;
  record.setCurve(Record::kAcceleration, {0, -2, 1});
  record.setCurve(Record::kAlpha, {1, 0.5f, 0});
  record.setCurve(Record::kRed, {0, 1, 0.5f});
  record.setCurve(Record::kGreen, {1, 1, 1});
  record.setCurve(Record::kBlue, {0.2f, 0.2f, 0.9f});
  record.setCurve(Record::kSize, {1, 2, 3});
  // Both runs must begin alike: same generator state, unused buffers, same frame counter. Systems
  // go before the buffers they point into are exchanged, and the swap that follows sets the store
  // on the new buffers before a system is made.
  auto run = [&] {
    resetRandom();
    systems.clear();
    part::ParticleVertexBuffer fresh(1000);
    std::swap(store.buffers, fresh.buffers);
    store.frameCounter = 0;
    store.swap();
    make();
    for (int i = 0; i < 100; ++i) {
      moveEmitter(std::sin(0.1f * i), 0, 0.05f * i);
      frame(0.016f);
    }
    const auto& s = *systems.back();
    return std::vector<std::uint8_t>(reinterpret_cast<const std::uint8_t*>(s.particlesBegin),
                                     reinterpret_cast<const std::uint8_t*>(s.particlesEnd));
  };
  std::vector<std::uint8_t> first = run(), second = run();
  // Guards against two empty ranges passing as equal.
  EXPECT_GT(first.size(), 64u * 50);
  EXPECT_EQ(first, second);
}

// Being stopped is not enough: particles must be gone too. The second frame takes time to 1.1 and
// ends playback; the third is longer than the 0.05 lifetime, so whatever was left dies and nothing
// replaces it.
TEST_F(SimulationTest, ASystemFinishesOnceStoppedAndEmpty) {
  record.params.playMode = 0;
  record.params.lifetime = 0.05f;
  record.params.emissionScale = 100;
  AnimDirectionalParticleSystem& s = make();
  frame(0.5f);
  EXPECT_GT(s.particleCount, 0u);
  EXPECT_FALSE(s.isFinished());
  frame(0.6f);  // past the end of playback
  EXPECT_EQ(s.playback.state, PlaybackController::kStopped);
  frame(0.1f);
  EXPECT_EQ(s.particleCount, 0u);
  EXPECT_TRUE(s.isFinished());
  // With no particles to enclose, the box falls back to the emitter's position.
  EXPECT_EQ(s.boundsMin.x, s.emitterPosition.x);
}

// There is no duration to measure the step against, so time must hold exactly.
TEST_F(SimulationTest, ZeroDurationFreezesTime) {
  record.params.duration = 0;
  AnimDirectionalParticleSystem& s = make();
  s.playback.time = 0.4f;
  frame(0.5f);
  EXPECT_EQ(s.playback.time, 0.4f);
}

TEST_F(SimulationTest, ASystemOutsideTheMaskKeepsItsParticlesAcrossTheSwap) {
  record.params.emissionScale = 100;
  AnimDirectionalParticleSystem& s = make();
  s.layerMask = 1;
  frame(0.1f);
  std::uint32_t n = s.particleCount;
  ASSERT_GT(n, 0u);
  std::vector<part::ParticleRecord> before(s.particlesBegin, s.particlesEnd);
  // Two swaps take the particles through the other buffer and back. Equal bytes show that they
  // were copied unaged; the bounds on begin and end show that they lie in the current buffer, not
  // in one about to be overwritten.
  for (int i = 0; i < 2; ++i) {
    store.swap();
    EXPECT_TRUE(s.update(0.1f, 2));
  }
  ASSERT_EQ(s.particleCount, n);
  EXPECT_EQ(std::memcmp(s.particlesBegin, before.data(), n * sizeof(part::ParticleRecord)), 0);
  EXPECT_GE(s.particlesBegin, store.base);
  EXPECT_LE(s.particlesEnd, store.limit);
}

}  // namespace

namespace {

// An infinite amount cannot be turned into a count, so it must emit nothing.
TEST_F(SimulationTest, NoRateCurveOrANonFiniteAmountEmitsNothing) {
  record.params.emissionScale = std::numeric_limits<float>::infinity();
  AnimDirectionalParticleSystem& infinite = make();
  frame(0.1f);
  EXPECT_EQ(infinite.particleCount, 0u);
  record.params.emissionScale = 1000;
  record.curves[Record::kRate].reset();
  // The record still points at the curve just freed; linking sets that pointer to null before
  // make() reads it.
  record.link();
  AnimDirectionalParticleSystem& none = make();
  frame(0.1f);
  EXPECT_EQ(none.particleCount, 0u);
  EXPECT_EQ(none.emissionRemainder, 0);
}

// Every particle from one point of the emitter's space, heading along its first axis.
class PointShape : public part::EmitterShape {
 public:
  // Ignores its three inputs. The first three vectors are axes and the fourth is the point; out[1]
  // is the emitter's z, along which the particles move in the test below.
  void sample(float, float, float, math::Vector4 out[4]) const override {
    out[0] = {1, 0, 0, 0};
    out[1] = {0, 0, 1, 0};
    out[2] = {0, 1, 0, 0};
    out[3] = {0, 2, 0, 0};
  }
};

TEST_F(SimulationTest, AnEmitterShapePlacesAndAimsTheParticles) {
  PointShape shape;
  record.params.emissionScale = 100;
  record.params.speedScale = 3;
  record.setCurve(Record::kAcceleration, {0, 0});
  // Called for the curve table it builds. Its system has no shape and is replaced on the next
  // line.
  make();
  systems.back() = std::make_unique<AnimDirectionalParticleSystem>(&store, 100, &record.params, &node, nullptr, &shape);
  AnimDirectionalParticleSystem& s = *systems.back();
  EXPECT_FALSE(s.hasNoShape());
  moveEmitter(5, 0, 0);
  frame(0.05f);
  // 0.05 * 100 gives 5 particles. Their z is left unchecked, because they travel along it.
  ASSERT_EQ(s.particleCount, 5u);
  for (const part::ParticleRecord* r = s.particlesBegin; r != s.particlesEnd; ++r) {
    // Spread 0: along the shape's second axis, the emitter's z; from (0, 2, 0) past the emitter.
    EXPECT_NEAR(r->vz, 3, 1e-4f);
    EXPECT_NEAR(r->vx, 0, 1e-4f);
    EXPECT_NEAR(r->y, 2, 1e-4f);
    EXPECT_NEAR(r->x, 5, 1e-4f);
  }
}

}  // namespace
