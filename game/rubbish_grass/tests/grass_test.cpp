// Trampling and recovery, the per-view instance lists and the alpha-tested
// material of the grass, on the recording device.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "scene/hdl_import.h"
#include "game/rubbish_grass/decal_sort.h"
#include "game/rubbish_grass/grass_importer.h"
#include "game/rubbish_grass/tests/decal_fixture.h"
#include "gfx/geo/instance_container.h"
#include "gfx/scene/camera.h"
#include "gfx/scene/render_item.h"
#include "gfx/tests/material_fixture.h"

namespace {

using game::GrassImporter;
using game::rubbish_grass::DecalPrototype;
using game::rubbish_grass::GrassParameters;
using rgtest::GridBuilder;
using Instance = GrassImporter::Instance;

constexpr float kStrength = 0.8f;

class GrassTest : public gfx::testing::MaterialFixture {
 protected:
  void SetUp() override {
    MaterialFixture::SetUp();
    ASSERT_TRUE(sbf2::HDL_IMPORT_CLASS::createInstance());
    ASSERT_TRUE(GrassImporter::create());
  }
  void TearDown() override {
    GrassImporter::destroy();
    sbf2::HDL_IMPORT_CLASS::destroyInstance();
    MaterialFixture::TearDown();
  }
  static GrassImporter& grass() { return *GrassImporter::get(); }

  // The builder's grid with prototypes of the test mesh and material, attached.
  void attach(GridBuilder& builder, std::uint32_t prototypeCount = 1) {
    // The grid points into this vector, so it must not be resized while attached. The decal count
    // of 0 is a placeholder that build replaces by counting the decals.
    prototypes.assign(prototypeCount, DecalPrototype{&proto, material.get(), 0, nullptr});
    ASSERT_TRUE(grass().attach(&parameters, builder.build(prototypes)));
  }
  // Moves the grass clock to t in frames of a quarter second.
  void clockTo(float t) {
    while (grass().time() < t) grass().OnTimer(std::min(0.25f, t - grass().time()));
  }

  // What the container holds now.
  std::vector<Instance> read(std::uint32_t prototype, std::uint32_t view, std::uint32_t container) {
    // Container 1 is filled by renderPassTwo, container 2 by renderPassOne. An empty result can
    // mean no draw for the prototype, nothing written or a failed lock; the caller can't tell
    // these apart.
    const game::rubbish_grass::InstancedDraw* draw = grass().drawOf(prototype, view, container);
    if (!draw) return {};
    std::vector<Instance> out(draw->container->written());
    void* data = nullptr;
    platform::gpu::Device& device = *gfx::system::RenderDevice::get()->device;
    if (out.empty() || device.lock(draw->container->currentBuffer(), 0, 0, &data, 0) != platform::gpu::OK) return {};
    std::memcpy(out.data(), data, out.size() * sizeof(Instance));
    device.unlock(draw->container->currentBuffer());
    return out;
  }
  static std::vector<float> xs(const std::vector<Instance>& instances) {
    std::vector<float> out;
    for (const Instance& i : instances) out.push_back(i.positionB[0]);
    return out;
  }

  // A grid that outlives the importer's hold on it.
  GridBuilder& grid(std::uint32_t nx, std::uint32_t ny, std::uint32_t nz, float size, float* origin = nullptr) {
    // Each builder sits behind a pointer so that references handed out earlier stay valid when the
    // vector grows. Builders are kept until the test ends because the attached grid lives in their
    // memory.
    builders.push_back(std::make_unique<GridBuilder>(nx, ny, nz, size, origin));
    return *builders.back();
  }

  GrassParameters parameters{3.0f, 1.0f, 50.0f, kStrength};
  std::vector<std::unique_ptr<GridBuilder>> builders;
  gfx::Camera camera;
  gfx::InstanceProto proto;
  std::vector<DecalPrototype> prototypes;
};

TEST_F(GrassTest, TramplingAndRecovery) {
  struct Touch {
    float time;
    math::Vector4 point;
    float radius;
    math::Vector4 direction;
    float weight;
  };
  struct Case {
    const char* name;
    // Seconds after a touch: full strength until hold, then a straight fall to 0 at recoveryEnd.
    // With 3 and 1, a touch at 10 is held to 11, is at (13 - 12) / (3 - 1) = half at 12 and gone
    // at 13.
    float recoveryEnd, hold;
    std::vector<std::array<float, 3>> tufts;
    std::vector<Touch> touches;
    float lastResult;  // what the last touch answers
    float checkTime;
    std::vector<float> strengths;  // per tuft added, at checkTime
    float bendX0;                  // of the first tuft; not looked at when NaN
  };
  const float any = std::nanf("");
  const math::Vector4 px{1, 0, 0, 0}, pz{0, 0, 1, 0}, none{0, 0, 0, 0};
  // Distance d is measured across up. Within radius the strength is full; beyond, it is scaled by
  // radius + 1 - d: tuft at 3, point at 2.25, radius 0.5 gives 1.5 - 0.75 = 0.75 of it. Without a
  // push the bend is the unit direction away from the point; a push of weight 2 right at the tuft
  // gives 2 / (1 + 2). A first touch from 1.7 gives 0.2 x 0.8 = 0.16, and 0.8 is over twice that,
  // so the second touch replaces the bend.
  const Case cases[] = {
      {"a tuft at the point gets the full strength, bent along the push",
       3, 1, {{3, 1, 3}}, {{0, {3, 1, 3, 0}, 0.5f, px, 2}}, kStrength, 0, {kStrength}, 2.0f / 3.0f},
      {"a tuft between radius and radius + 1 gets the strength scaled down",
       3, 1, {{3, 1, 3}}, {{0, {2.25f, 1, 3, 0}, 0.5f, none, 0}}, kStrength * 0.75f, 0, {kStrength * 0.75f}, 1.0f},
      {"a tuft past radius + 1 across up is left alone",
       3, 1, {{3, 1, 3}}, {{0, {1.4f, 1, 3, 0}, 0.5f, none, 0}}, 0, 0, {0}, 0},
      {"height along up does not count against the reach",
       3, 1, {{3, 1, 3}}, {{0, {3, 2.2f, 3, 0}, 0.5f, px, 2}}, kStrength, 0, {kStrength}, 2.0f / 3.0f},
      {"a weaker second touch raises nothing and keeps the first bend",
       3, 1, {{3, 1, 3}}, {{0, {3, 1, 3, 0}, 0.5f, px, 2}, {0, {3, 1, 2.25f, 0}, 0.5f, pz, 2}}, kStrength * 0.75f, 0,
       {kStrength}, 2.0f / 3.0f},
      {"a touch over twice the strength takes its own bend",
       3, 1, {{3, 1, 3}}, {{0, {1.7f, 1, 3, 0}, 0.5f, none, 0}, {0, {3, 1, 3, 0}, 0.5f, pz, 2}}, kStrength, 0,
       {kStrength}, 0},
      {"held fully bent until hold", 3, 1, {{3, 1, 3}}, {{10, {3, 1, 3, 0}, 0.5f, px, 2}}, kStrength, 11, {kStrength},
       2.0f / 3.0f},
      {"half way through the recovery at half strength", 3, 1, {{3, 1, 3}}, {{10, {3, 1, 3, 0}, 0.5f, px, 2}},
       kStrength, 12, {kStrength / 2}, 2.0f / 3.0f},
      {"upright after the recovery end", 3, 1, {{3, 1, 3}}, {{10, {3, 1, 3, 0}, 0.5f, px, 2}}, kStrength, 13.5f, {0},
       any},
      {"a total not above hold never recovers", 1, 1, {{3, 1, 3}}, {{10, {3, 1, 3, 0}, 0.5f, px, 2}}, kStrength, 40,
       {kStrength}, 2.0f / 3.0f},
      {"the result is the largest strength applied",
       3, 1, {{3, 1, 3}, {3.7f, 1, 3}, {4.1f, 1, 3}}, {{0, {3, 1, 3, 0}, 0.5f, none, 0}}, kStrength,
       0, {kStrength, kStrength * 0.8f, kStrength * 0.4f}, 0},
      {"ranges clamp at the grid's edges: a point past the last cell still reaches it",
       3, 1, {{7.9f, 5.9f, 3.9f}}, {{0, {8.2f, 6.2f, 3.9f, 0}, 0.5f, none, 0}}, kStrength, 0, {kStrength}, -1},
      {"a point far outside the grid touches nothing",
       3, 1, {{0.1f, 1, 0.1f}}, {{0, {-1e30f, 1, 1e30f, 0}, 0.5f, none, 0}}, 0, 0, {0}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GridBuilder& builder = grid(4, 3, 2, 2.0f);
    for (const auto& t : c.tufts) builder.add(t[0], t[1], t[2]);
    parameters.recoveryEnd = c.recoveryEnd;
    parameters.hold = c.hold;
    attach(builder);
    float result = -1;
    for (const Touch& t : c.touches) {
      // Attaching after a detach starts the clock from 0 again, which the touch and check times of
      // the cases count on.
      clockTo(t.time);
      // The answer is the strength this touch offers, even where a stronger earlier one stays: 0.6
      // against the tuft's 0.8 in the weaker second touch.
      result = grass().trample(t.point, t.radius, t.direction, t.weight);
    }
    EXPECT_NEAR(result, c.lastResult, 1e-5f);
    clockTo(c.checkTime);
    // States are in built order, sorted by cell, while the cases list tufts as added; builtIndex
    // maps one to the other.
    for (std::uint32_t i = 0; i < c.strengths.size(); ++i)
      EXPECT_NEAR(grass().tuftStates()[builder.builtIndex(i)].strength, c.strengths[i], 1e-5f) << "tuft " << i;
    if (!std::isnan(c.bendX0)) {
      EXPECT_NEAR(grass().tuftStates()[builder.builtIndex(0)].bend[0], c.bendX0, 1e-5f);
    }
    grass().detach();
  }
}

TEST_F(GrassTest, TheGridFindsCellsXFastestThenYThenZ) {
  GridBuilder& builder = grid(4, 3, 2, 2.0f);
  // The middle of cell (1, 2, 1).
  builder.add(3, 5, 3);
  attach(builder);
  // 1 + 4 x (2 + 3 x 1) = 21, with 4 and 3 the cell counts along x and y.
  EXPECT_EQ(grass().grid()->cellIndex(1, 2, 1), 21u);
  EXPECT_EQ(grass().grid()->cells[21].count, 1u);
  EXPECT_FLOAT_EQ(grass().trample({3, 5, 3, 0}, 0.5f), kStrength);
}

TEST_F(GrassTest, TheAlphaTestedPassDrawsACopyWithoutBlendingAtAlphaReference220) {
  using W = gfx::Material::PassWord;
  // The words also set bits that must survive, so the checks below show what stays as well as what
  // changes. Blend loses bit 0; the alpha test word gets 220 (0xdc) in its low byte and bit 8 set;
  // depth loses bits 9 to 16 and keeps the rest.
  ASSERT_TRUE(material->setPassState(0, W::kBlendWord, 0xc40621));
  ASSERT_TRUE(material->setPassState(0, W::kAlphaTestWord, 0x12345677));
  ASSERT_TRUE(material->setPassState(0, W::kDepthWord, 0x1ff03));
  GridBuilder& builder = grid(1, 1, 1, 4.0f);
  builder.add(1, 1, 1);
  attach(builder);
  for (std::uint32_t view = 0; view < GrassImporter::kViewCount; ++view) {
    const gfx::Material* own = grass().drawOf(0, view, 1)->item->material;
    const gfx::Material* copy = grass().drawOf(0, view, 2)->item->material;
    EXPECT_EQ(own, material.get());
    ASSERT_NE(copy, material.get());
    EXPECT_EQ(copy->getPassState(0, W::kBlendWord), 0xc40620u);
    EXPECT_EQ(copy->getPassState(0, W::kAlphaTestWord), 0x123457dcu);
    EXPECT_EQ(copy->getPassState(0, W::kDepthWord), 0x103u);
    EXPECT_EQ(std::memcmp(copy->getValues() + 16, material->getValues() + 16, copy->getValueSize() - 16), 0)
        << "the parameters are the material's";
  }
  EXPECT_EQ(material->getPassState(0, W::kBlendWord), 0xc40621u) << "the prototype's own material is left as it is";
}

TEST_F(GrassTest, APrototypeWithoutDecalsOrPastTheCountDrawsNothing) {
  GridBuilder& builder = grid(1, 1, 1, 4.0f);
  // z = -3 is outside the grid's 0 to 4, so the builder clamps both decals into the single cell,
  // which also holds the eye at (1, 1, 1).
  builder.add(1, 1, -3, 0);
  builder.add(2, 1, -3, 7);  // no such prototype: skipped
  attach(builder, 2);
  EXPECT_EQ(grass().drawOf(1, 0, 1), nullptr);
  camera.setPosition({1, 1, 1, 0});
  camera.lookAt({1, 1, -3, 0}, {0, 1, 0, 0});
  grass().renderPassOne(camera, 0);
  EXPECT_EQ(xs(read(0, 0, 2)), std::vector<float>({1}));
}

// Ten cells of 4 cover z from -40 to 0, numbered from the far end: cell 9 touches the eye, and
// cell c is centred 4 x (9 - c) + 2 away.
class GrassInstancesTest : public GrassTest {
 protected:
  // A row of cells along -z from a camera at the origin looking down -z.
  void SetUp() override {
    GrassTest::SetUp();
    camera.setPosition({0, 0, 0, 0});
    camera.lookAt({0, 0, -1, 0}, {0, 1, 0, 0});
    parameters.drawDistance = 12.0f;
  }
  float origin[3] = {-2, -2, -40};
  // Made by grid() while the members are initialised, so origin has to be declared above it.
  GridBuilder& builder = grid(1, 1, 10, 4.0f, origin);
};

TEST_F(GrassInstancesTest, ANearCellAddsDecalsByDepthAFarCellWholeOrNot) {
  // Cell 9 (z -4..0) holds the eye: its decals go by their own depth. Cells
  // 8 and 7 are centred 6 and 10 away: all of a cell or none of it.
  struct Case {
    const char* name;
    float drawDistance;
    std::vector<std::array<float, 3>> decals;
    std::vector<float> xs;  // of the decals drawn
  };
  // At 2, depth 1 stays, depth 3 goes, and -4.5 goes with cell 8 at 6. At 8.2, (1.9, 1.9, -7.9) is
  // about 8.34 away but its cell is at 6, so it is drawn; the decal at -8.1 is nearer than 8.2,
  // but cell 7 is at 10, so it is dropped.
  const Case cases[] = {
      {"the near cell drops a decal past the draw distance", 2, {{0.5f, 0, -1}, {-0.5f, 0, -3}, {1, 0, -4.5f}}, {0.5f}},
      {"a far cell within it is taken with a decal past it; one past it is dropped with a decal within",
       8.2f, {{0.5f, 0, -1}, {1.9f, 1.9f, -7.9f}, {0.25f, 0, -8.1f}}, {0.5f, 1.9f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GridBuilder& cells = grid(1, 1, 10, 4.0f, origin);
    for (const auto& d : c.decals) cells.add(d[0], d[1], d[2]);
    parameters.drawDistance = c.drawDistance;
    attach(cells);
    grass().renderPassTwo(camera, 0);
    std::vector<float> got = xs(read(0, 0, 1));
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, c.xs);
    grass().detach();
  }
}

TEST_F(GrassInstancesTest, ACulledCellAddsNothing) {
  // z = -5 is in cell 8, centred 6 behind the turned camera with a radius of 3.46, so its whole
  // sphere is behind the eye. A decal in cell 9 would not do: that sphere holds the eye.
  builder.add(0.5f, 0, -5);
  attach(builder);
  camera.lookAt({0, 0, 1, 0}, {0, 1, 0, 0});
  grass().renderPassOne(camera, 0);
  EXPECT_TRUE(read(0, 0, 2).empty());
}

TEST_F(GrassInstancesTest, PassOneWritesNearestFirstPassTwoFarthestFirst) {
  // x repeats z, so each x read back shows the depth, and the decals are added out of depth order.
  // The row is one cell wide, so x values outside it are clamped into it.
  for (float z : {-1.0f, -2.5f, -3.5f, -0.5f, -9.0f}) builder.add(z, 0, z);
  attach(builder);
  grass().renderPassOne(camera, 0);
  grass().renderPassTwo(camera, 0);
  std::vector<float> one = xs(read(0, 0, 2)), two = xs(read(0, 0, 1));
  // -9 is in cell 7, keyed by the cell's distance of 10.
  EXPECT_EQ(one, std::vector<float>({-0.5f, -1, -2.5f, -3.5f, -9}));
  EXPECT_EQ(two, std::vector<float>({-9, -3.5f, -2.5f, -1, -0.5f}));
  const std::vector<Instance> instances = read(0, 0, 2);
  ASSERT_FALSE(instances.empty());
  const Instance& first = instances[0];
  EXPECT_EQ(first.positionB[2], -0.5f);
  EXPECT_EQ(first.upC[1], 1.0f);
  EXPECT_EQ(first.a[0], 1.0f);
}

TEST_F(GrassInstancesTest, ListsAreRebuiltEveryOtherFramePerViewAndPass) {
  builder.add(0.5f, 0, -9);  // a far cell, culled when the camera looks away
  attach(builder);
  math::Vector4 away{0, 0, 1, 0}, ahead{0, 0, -1, 0}, up{0, 1, 0, 0};
  // Frames 0 to 4 of view 1's pass one, looking away on odd frames and at
  // the tuft on even ones, then the other way round: only frames 0, 2 and 4
  // rebuild, so the list follows only the even frames' view.
  for (bool seeOnEven : {true, false}) {
    SCOPED_TRACE(seeOnEven ? "seen on even frames" : "seen on odd frames");
    // Attaching anew starts the frame counts from 0. The first round draws five frames, so a count
    // that ran on would rebuild on the odd frames of the second.
    grass().detach();
    attach(builder);
    for (int frame = 0; frame < 5; ++frame) {
      camera.lookAt((frame % 2 == 0) == seeOnEven ? ahead : away, up);
      grass().renderPassOne(camera, 1);
      // On odd frames the list of the frame before must still stand: with the tuft seen on even
      // frames, frame 1 looks away and still reads 1.
      EXPECT_EQ(read(0, 1, 2).size(), seeOnEven ? 1u : 0u) << "frame " << frame;
    }
    EXPECT_TRUE(read(0, 0, 2).empty()) << "view 0 was never drawn";
    EXPECT_TRUE(read(0, 1, 1).empty()) << "pass two was never drawn";
    // Pass two of view 1 and pass one of view 0 count their own frames from 0.
    camera.lookAt(ahead, up);
    grass().renderPassTwo(camera, 1);
    grass().renderPassOne(camera, 0);
    EXPECT_EQ(read(0, 1, 1).size(), 1u);
    EXPECT_EQ(read(0, 0, 2).size(), 1u);
  }
}

TEST_F(GrassInstancesTest, TheBendOfATrampledTuftGoesIntoItsInstance) {
  builder.add(0.5f, 0, -1);
  attach(builder);
  // The touch is right at the tuft, so the push alone sets the bend; the strength travels in
  // bend[3].
  grass().trample({0.5f, 0, -1, 0}, 0.5f, {1, 0, 0, 0}, 2);
  grass().renderPassOne(camera, 0);
  std::vector<Instance> got = read(0, 0, 2);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_NEAR(got[0].bend[0], 2.0f / 3.0f, 1e-6f);
  EXPECT_FLOAT_EQ(got[0].bend[3], kStrength);
}

TEST(DecalSortTest, OrdersKeysAsTheStandardSortDoesLargestFirst) {
  std::mt19937 random(7);
  for (std::uint32_t count : {0u, 1u, 2u, 3u, 17u, 100u, 1000u}) {
    // Three values give many equal keys in the longer lists. Keys are multiples of 0.5, which
    // floats hold exactly, so the lists can be compared exactly.
    for (int spread : {3, 1000}) {
      SCOPED_TRACE(std::to_string(count) + " keys of " + std::to_string(spread) + " values");
      std::vector<game::rubbish_grass::SortEntry> entries(count);
      for (std::uint32_t i = 0; i < count; ++i)
        entries[i] = {i, static_cast<float>(static_cast<int>(random() % spread)) * 0.5f};
      std::vector<float> expected;
      for (const auto& e : entries) expected.push_back(e.key);
      std::sort(expected.begin(), expected.end(), std::greater<float>());
      game::rubbish_grass::sortLargestFirst(entries.data(), count);
      std::vector<float> keys;
      std::vector<std::uint32_t> decals;
      for (const auto& e : entries) keys.push_back(e.key), decals.push_back(e.decal);
      EXPECT_EQ(keys, expected);
      // Each entry starts with its own index as decal, so once sorted they must read 0, 1, 2 and
      // so on, none lost or doubled. The order among equal keys is not checked.
      std::sort(decals.begin(), decals.end());
      for (std::uint32_t i = 0; i < count; ++i) ASSERT_EQ(decals[i], i) << "every decal once";
    }
  }
}

}  // namespace
