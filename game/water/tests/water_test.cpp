// The water through its importer on the recording device: the record's
// layout, the materials' parameters at import and per tick, the timers'
// edge cases, the cameras and the records refused.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "datacompile/tests/type_expectations.h"
#include "datacompile/type/layout.h"
#include "game/render/render_settings.h"
#include "game/water/tests/water_fixture.h"
#include "game/water/water_importer.h"
#include "gfx/material/material.h"
#include "gfx/queue/render_buckets.h"
#include "gfx/queue/render_queue.h"
#include "gfx/scene/camera.h"
#include "gfx/shader/shader_manager.h"
#include "gfx/tests/recording_render_device.h"
#include "gfx/tex/texture.h"
#include "scene/hdl_import.h"

namespace game {
namespace {

using Kind = WaterImporter::MaterialKind;
// A full turn in radians. The shore line's times are expected as phases: the time over its period,
// times this.
constexpr float kTwoPi = 6.28318530718f;
using watertest::kFrames;
using watertest::Section;
using watertest::WaterImage;

// Owns the managers, the textures and the written sections that an import needs. A test normally
// calls load() and then ticks, draws or reads the materials back; the tests of refused records use
// write() and import() directly.
class WaterTest : public gfx::testing::RecordingRenderDeviceTest {
 protected:
  void SetUp() override {
    RecordingRenderDeviceTest::SetUp();
    ASSERT_TRUE(gfx::ShaderManager::create());
    gfx::ShaderManager::get()->registerBuiltinShaders();
    ASSERT_TRUE(sbf2::HDL_IMPORT_CLASS::createInstance());
    ASSERT_TRUE(WaterImporter::create());
  }
  void TearDown() override {
    // Releasing calls into the importer, so it comes before the importer is destroyed. Sections
    // whose import was refused are in this list too, so OnRelease also has to cope with a section
    // that was never loaded.
    for (auto& s : sections_) release(*s);
    sections_.clear();
    WaterImporter::destroy();
    RenderSettings::destroy();
    sbf2::HDL_IMPORT_CLASS::destroyInstance();
    gfx::ShaderManager::destroy();
    RecordingRenderDeviceTest::TearDown();
  }

  // The fixture keeps ownership. The sections are held by pointer, so the one returned stays where
  // it is when later writes grow the vector.
  Section* write(const WaterImage& image) {
    sections_.push_back(watertest::section(image));
    return sections_.back().get();
  }
  bool import(Section& s, std::uint32_t version = WaterImporter::kVersion, sbf2::DEBUG_INFO* debug = nullptr) {
    // Rewound first, so that the import starts at the head of the section wherever the reader was
    // left.
    s.reader->Seek(0, fs::FS_SEEK_SET);
    return water().OnDataImport(nullptr, version, s.bytes.data(), s.reader.get(), 0, debug);
  }
  void release(Section& s) { water().OnRelease(nullptr, WaterImporter::kVersion, s.bytes.data(), s.reader.get(), 0); }
  // Imports the image; the loader's textures stand in the frames' and the
  // normal map's slots.
  void load(const WaterImage& image) {
    ASSERT_TRUE(import(*write(image)));
    // The handles belong to the record inside the section, not to the image, so they can be set
    // only after the import has succeeded. The const is cast away because data() gives a read-only
    // view. The foam texture is left as it was imported.
    auto* loaded = const_cast<WaterData*>(water().data());
    for (int i = 0; i < kFrames; ++i) loaded->caustics[i].handle.setStatic(&textures_[i]);
    loaded->normalMap->handle.setStatic(&normalTexture_);
  }

  static WaterImporter& water() { return *WaterImporter::get(); }

 public:
  // Public because expectValues, a free function, reads through it. An empty result means that the
  // material or the parameter does not exist. The values start as NaN, so one that getFloatArray
  // leaves unwritten fails its comparison instead of passing by chance as 0.
  static std::vector<float> values(Kind kind, const char* name, std::uint32_t count) {
    gfx::Material* m = water().material(kind);
    std::vector<float> v(count, std::nanf(""));
    if (!m || !m->hasParam(name)) return {};
    m->getFloatArray(m->getParamIndex(name), v.data(), count);
    return v;
  }

 protected:
  // Gives 0 when there is no material; unlike values(), it does not check that the parameter
  // exists.
  static std::uint32_t sampler(Kind kind, const char* name) {
    gfx::Material* m = water().material(kind);
    return m ? m->getSamplerState(m->getParamIndex(name)) : 0;
  }
  static const gfx::tex::Texture* texture(Kind kind, const char* name) {
    gfx::Material* m = water().material(kind);
    return m ? m->getTexture(m->getParamIndex(name)) : nullptr;
  }

  // Device textures, as every texture the renderer makes is (no device texture is made here).
  using DeviceTexture = gfx::tex::win32::Texture;
  // The tests tell frames apart by address: finding &textures_[7] in the caustics map means that
  // frame 7 was chosen.
  DeviceTexture textures_[kFrames] = {{4, 4, "c0", platform::gpu::FMT_A8R8G8B8, false, 1},
                                      {4, 4, "c1", platform::gpu::FMT_A8R8G8B8, false, 1},
                                      {4, 4, "c2", platform::gpu::FMT_A8R8G8B8, false, 1},
                                      {4, 4, "c3", platform::gpu::FMT_A8R8G8B8, false, 1},
                                      {4, 4, "c4", platform::gpu::FMT_A8R8G8B8, false, 1},
                                      {4, 4, "c5", platform::gpu::FMT_A8R8G8B8, false, 1},
                                      {4, 4, "c6", platform::gpu::FMT_A8R8G8B8, false, 1},
                                      {4, 4, "c7", platform::gpu::FMT_A8R8G8B8, false, 1}};
  DeviceTexture normalTexture_{4, 4, "normal", platform::gpu::FMT_A8R8G8B8, false, 1};
  // Imports work on the sections' own bytes, so a section has to stay here until it has been
  // released.
  std::vector<std::unique_ptr<Section>> sections_;
};

// The length of values also decides how many floats are read back from the parameter.
struct Expected {
  Kind kind;
  const char* name;
  std::vector<float> values;
};

void expectValues(const std::vector<Expected>& table, const char* when) {
  for (const Expected& e : table) {
    SCOPED_TRACE(std::string(when) + ": " + WaterImporter::kShaderNames[e.kind] + " " + e.name);
    std::vector<float> got = WaterTest::values(e.kind, e.name, static_cast<std::uint32_t>(e.values.size()));
    // A missing parameter comes back empty and so differs in size. The ASSERT leaves only this
    // function: the rest of the table goes unchecked, while the calling test carries on.
    ASSERT_EQ(got.size(), e.values.size()) << "the parameter exists";
    // The tolerance is absolute. Floats near 1e6 lie 0.0625 apart, so an expected value of that
    // size has to match exactly.
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], e.values[i], 1e-5f) << "value " << i;
  }
}

TEST(WaterRecordTest, TheRecordHasItsStoredSizeAndOffsetsInTheFourByteLayout) {
  typetest::expectTypes({
      typetest::expect<WaterData>("game::WaterData", 304),
      typetest::expect<WaterData::Texture>("game::WaterData::Texture", 4),
  });
  // The offsets are computed for four-byte pointers whatever the host uses; offsetof would give
  // the host's. Four-byte pointers put the normal map at 4 and the caustics at 8, and the last
  // entry, a float at 300, ends at the stored size of 304.
  const datacompile::Layout& l32 = datacompile::layout32();
  struct Offset {
    const char* name;
    std::int64_t got, want;
  } offsets[] = {
      {"normal map", datacompile::layoutOffsetOf(&WaterData::normalMap, l32), 4},
      {"caustics", datacompile::layoutOffsetOf(&WaterData::caustics, l32), 8},
      {"wave 2", datacompile::layoutOffsetOf(&WaterData::wave2, l32), 32},
      {"colour", datacompile::layoutOffsetOf(&WaterData::color, l32), 64},
      {"blur first", datacompile::layoutOffsetOf(&WaterData::reflectionBlurFirst, l32), 108},
      {"Fresnel index", datacompile::layoutOffsetOf(&WaterData::fresnelIndex, l32), 132},
      {"height", datacompile::layoutOffsetOf(&WaterData::height, l32), 144},
      {"caustics colour", datacompile::layoutOffsetOf(&WaterData::causticsColor, l32), 176},
      {"fog colour", datacompile::layoutOffsetOf(&WaterData::fogColor, l32), 208},
      {"wave period", datacompile::layoutOffsetOf(&WaterData::wavePeriod, l32), 224},
      {"foam delta", datacompile::layoutOffsetOf(&WaterData::foamDelta, l32), 300},
  };
  for (const Offset& o : offsets) EXPECT_EQ(o.got, o.want) << o.name;
}

TEST_F(WaterTest, ImportSetsTheStaticParametersAndStateWordsOfTheFiveMaterials) {
  WaterImage image;
  load(image);
  for (std::uint32_t k = 0; k < WaterImporter::kMaterialCount; ++k)
    ASSERT_NE(water().material(static_cast<Kind>(k)), nullptr) << WaterImporter::kShaderNames[k];
  std::vector<Expected> table;
  for (Kind k : {WaterImporter::kWater, WaterImporter::kShoreLine}) {
    // Both surface materials take the same values from the record. Fresnel index 3 selects the
    // factor 1.336, and the second number of the pair is 1 - 1.336 = -0.336.
    const std::vector<Expected> surface = {
        {k, "WaveBlendFactor", {0.3f}},
        {k, "Color", {0.1f, 0.2f, 0.3f, 0.4f}},
        {k, "Specular", {0.5f, 0.6f, 0.7f, 0.8f}},
        {k, "SpecularDistortion", {1.5f}},
        {k, "CosinePower", {32.0f}},
        {k, "DiffuseInfluence", {0.125f}},
        {k, "ReflectionAmount", {0.65f}},
        {k, "ReflectionDistortionAmount", {0.05f}},
        {k, "RefractionAmount", {0.75f}},
        {k, "RefractionDistortionAmount", {0.06f}},
        {k, "FresnelPowerFactors", {1.336f, -0.336f}},
        {k, "FresnelMinValue", {0.05f}},
        {k, "FresnelMaxValue", {0.95f}},
        {k, "FogDensity", {0.02f}},
        {k, "FogMaxValue", {0.7f}},
        {k, "FogColor", {0.25f, 0.35f, 0.45f, 0.55f}},
    };
    table.insert(table.end(), surface.begin(), surface.end());
  }
  const Kind shore = WaterImporter::kShoreLine;
  // The shadow's height is expected 0.1 above the record's 1.5, while the darkening and the
  // caustics take 1.5 itself. Lengths arrive as inverses: the depth of 4 becomes 0.25, and the
  // half-way lengths 2, 4 and 8 become 0.5, 0.25 and 0.125, with 0 in the unused fourth place.
  const std::vector<Expected> rest = {
      {WaterImporter::kWaterShadow, "WaterHeight", {1.6f}},
      {shore, "WavePhaseShift", {0.11f}},
      {shore, "WaveSplashPower", {0.12f}},
      {shore, "WaveReturnPower", {0.13f}},
      {shore, "WaveAmplitude", {0.14f}},
      {shore, "WaveAmplitudeVariation", {0.15f}},
      {shore, "WaveAmplitudeVariationPhaseShift", {0.16f}},
      {shore, "FoamPhaseShift1", {0.21f}},
      {shore, "FoamPhaseShift2", {0.22f}},
      {shore, "FoamAmplitude1", {0.23f}},
      {shore, "FoamAmplitude2", {0.24f}},
      {shore, "FoamDistortionFactor1_1", {0.25f}},
      {shore, "FoamDistortionFactor1_2", {0.26f}},
      {shore, "FoamDistortionFactor2_1", {0.27f}},
      {shore, "FoamDistortionFactor2_2", {0.28f}},
      {shore, "FoamIntensity1", {0.29f}},
      {shore, "FoamIntensity2", {0.30f}},
      {shore, "FoamDelta", {0.31f}},
      {WaterImporter::kChromaticDarken, "WaterHeight", {1.5f}},
      {WaterImporter::kChromaticDarken, "InvMaxDepth", {0.25f}},
      {WaterImporter::kChromaticDarken, "InvHalfWayLength", {0.5f, 0.25f, 0.125f, 0.0f}},
      {WaterImporter::kCaustics, "InvMaxDepth", {0.25f}},
      {WaterImporter::kCaustics, "WaterHeight", {1.5f}},
      {WaterImporter::kCaustics, "CausticsColor", {0.9f, 0.8f, 0.7f, 0.6f}},
  };
  table.insert(table.end(), rest.begin(), rest.end());
  expectValues(table, "at import");
  EXPECT_EQ(sampler(shore, "FoamTexture"), WaterImporter::kFoamSampler);

  using W = gfx::Material::PassWord;
  struct Word {
    Kind kind;
    W word;
    std::uint32_t value;
  } words[] = {
      {shore, W::kBlendWord, 0xc40621},
      {WaterImporter::kCaustics, W::kBlendWord, 0x420211},
      {WaterImporter::kChromaticDarken, W::kBlendWord, 0x20071},
      {WaterImporter::kChromaticDarken, W::kAlphaTestWord, 0},
      {WaterImporter::kWaterShadow, W::kBlendWord, 0x20011},
      {WaterImporter::kWaterShadow, W::kAlphaTestWord, 0},
  };
  for (const Word& w : words)
    EXPECT_EQ(water().material(w.kind)->getPassState(0, w.word), w.value)
        << WaterImporter::kShaderNames[w.kind] << " word " << w.word;
}

TEST_F(WaterTest, ATickMovesTheWavesFoamLightAndCaustics) {
  // The tick takes the light from these settings, so they have to exist and have their lighting
  // applied before OnTimer runs.
  ASSERT_TRUE(RenderSettings::create());
  RenderSettings::get()->applyLighting();
  const math::Vector4 light = RenderSettings::get()->lighting()[1];
  WaterImage image;
  // Without a turn the transform can be worked out by hand, which the two direct checks below rely
  // on.
  image.record.wave1.angle = 0.0f;
  load(image);
  water().OnTimer(0.5f);

  math::Vector4 w1c0, w1c1, w2c0, w2c1;
  // The phases are worked out by hand for the tick of 0.5 s. Wave 1 has speed 0.5 and starts at 0:
  // 0.5 * 0.5 = 0.25. Wave 2 has speed 0.25 and gains 0.125 on top of a start of 0.1, which makes
  // 0.225.
  WaterImporter::waveTransform(image.record.wave1, 0.25f, &w1c0, &w1c1);
  WaterImporter::waveTransform(image.record.wave2, 0.225f, &w2c0, &w2c1);
  // Unturned, the first wave scales u by stretch / scale and v by 1 / scale.
  EXPECT_NEAR(w1c0.x, 0.5f, 1e-6f);
  EXPECT_NEAR(w1c1.y, 0.25f, 1e-6f);
  auto four = [](const math::Vector4& v) { return std::vector<float>{v.x, v.y, v.z, v.w}; };
  std::vector<Expected> table;
  for (Kind k : {WaterImporter::kWater, WaterImporter::kShoreLine}) {
    const std::vector<Expected> surface = {
        {k, "Wave1Transform0", four(w1c0)},
        {k, "Wave1Transform1", four(w1c1)},
        {k, "Wave2Transform0", four(w2c0)},
        {k, "Wave2Transform1", four(w2c1)},
        {k, "LightDirInWorldSpace", four(light)},
    };
    table.insert(table.end(), surface.begin(), surface.end());
  }
  // The light (0, 0, -1) is level: 1 / L.y stays finite.
  const std::vector<Expected> rest = {
      {WaterImporter::kWaterShadow, "NormalizedLightDir", {light.x, light.y, light.z, 1e6f}},
      {WaterImporter::kShoreLine, "WaveTime", {0.5f / 2.0f * kTwoPi}},
      {WaterImporter::kShoreLine, "FoamTime1", {0.5f / 3.0f * kTwoPi}},
      {WaterImporter::kShoreLine, "FoamTime2", {0.5f / 5.0f * kTwoPi}},
      // x = up x L = (Lz, 0, -Lx) normalised = (-1, 0, 0); y = x x L = (0, -1, 0); both over scale 2.
      {WaterImporter::kCaustics, "xAxisWithScale", {-0.5f, 0.0f, 0.0f}},
      {WaterImporter::kCaustics, "yAxisWithScale", {0.0f, -0.5f, 0.0f}},
  };
  table.insert(table.end(), rest.begin(), rest.end());
  expectValues(table, "after a tick");
  // 7.5 frames in: frame 7.
  EXPECT_EQ(texture(WaterImporter::kCaustics, "CausticsMap"), &textures_[7]);
  EXPECT_EQ(sampler(WaterImporter::kCaustics, "CausticsMap"), WaterImporter::kCausticsSampler);
}

TEST_F(WaterTest, TimersAndPhasesAtTheirEdges) {
  // Phase: 1.8 * 0.5 = 0.9, then 0.25 more gives 1.15, which wraps to 0.15. Wave time: 2.5 s is
  // 0.5 s into the second period of 2 s, a quarter of a turn. Caustics: 0.6 * 15 = 9, less the 8
  // frames, is frame 1; 0.53 * 15 = 7.95 is cut down to frame 7, as rounding up would give 8, past
  // the last frame.
  struct Case {
    const char* name;
    std::vector<float> steps;
    float wave1Phase;     // NaN: not checked
    float waveTime;       // "WaveTime", NaN: not checked
    int causticsFrame;    // -1: not checked
  } cases[] = {
      {"phase 0.9 with speed 0.5 and dt 0.5 wraps to 0.15", {1.8f, 0.5f}, 0.15f, NAN, -1},
      {"a 2 s wave period after 2.5 s", {0.5f, 0.5f, 0.5f, 0.5f, 0.5f}, NAN, 0.25f * kTwoPi, -1},
      {"8 frames at 15 a second after 0.6 s: time 9 goes back to 1", {0.6f}, NAN, NAN, 1},
      {"a time just short of the count stays on the last frame", {0.53f}, NAN, NAN, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The expected values count from zero, so each case needs a new import to restart the timers.
    WaterImage image;
    load(image);
    for (float dt : c.steps) water().OnTimer(dt);
    if (!std::isnan(c.wave1Phase)) {
      EXPECT_NEAR(water().wavePhase(0), c.wave1Phase, 1e-5f);
    }
    if (!std::isnan(c.waveTime)) expectValues({{WaterImporter::kShoreLine, "WaveTime", {c.waveTime}}}, c.name);
    if (c.causticsFrame >= 0) {
      EXPECT_EQ(texture(WaterImporter::kCaustics, "CausticsMap"), &textures_[c.causticsFrame]);
    }
    // A second water is refused while one is loaded, so this one has to go before the next case
    // loads its own.
    for (auto& s : sections_) release(*s);
    sections_.clear();
  }
}

TEST_F(WaterTest, WithoutWaterTheBlursAreOneThePlaneIsAtZeroAndNothingDraws) {
  // A blur of 1 is the answer while no record is loaded; after the load at the end of this test
  // the record's own 3 and 5 come back.
  EXPECT_EQ(water().getReflectionBlurFirst(), 1.0f);
  EXPECT_EQ(water().getReflectionBlurSecond(), 1.0f);
  gfx::Camera scene, reflection;
  scene.setPosition({0, 5, -10, 0});
  scene.lookAt({0, 0, 0, 0}, {0, 1, 0, 0});
  water().setupReflectionCamera(reflection, scene);
  EXPECT_NEAR(reflection.position.y, -5.0f, 1e-5f) << "mirrored about y = 0";
  // The tick and the draw both have to return without touching a record here. The null targets do
  // no harm because no pass is begun.
  water().OnTimer(0.5f);
  gfx::RenderBuckets buckets;
  buckets.createQueues(0, 1, 8);
  water().drawSurfaces(buckets, 0, nullptr, nullptr, scene, reflection, reflection, nullptr, nullptr);
  EXPECT_EQ(buckets.getCurrentPass(), nullptr);

  WaterImage image;
  load(image);
  EXPECT_EQ(water().getReflectionBlurFirst(), 3.0f);
  EXPECT_EQ(water().getReflectionBlurSecond(), 5.0f);
}

TEST_F(WaterTest, DrawingSetsTheTargetsNormalMapAndCameraMatricesOnBothSurfaces) {
  WaterImage image;
  load(image);
  gfx::Camera scene, reflection, refraction;
  scene.setPosition({2, 6, -8, 0});
  scene.lookAt({0, 1, 0, 0}, {0, 1, 0, 0});
  // The cameras are set up before the draw, since their view-projection matrices are passed on to
  // the shaders as they stand at that moment.
  water().setupReflectionCamera(reflection, scene);
  water().setupRefractionCamera(refraction, scene);
  gfx::tex::win32::Texture reflected{4, 4, "reflection", platform::gpu::FMT_A8R8G8B8, false, 1},
      refracted{4, 4, "refraction", platform::gpu::FMT_A8R8G8B8, false, 1};
  gfx::RenderBuckets buckets;
  buckets.createQueues(0, 1, 8);
  water().drawSurfaces(buckets, 0, nullptr, nullptr, scene, reflection, refraction, &reflected, &refracted);
  for (Kind k : {WaterImporter::kWater, WaterImporter::kShoreLine}) {
    SCOPED_TRACE(WaterImporter::kShaderNames[k]);
    EXPECT_EQ(texture(k, "ReflectionMap"), &reflected);
    EXPECT_EQ(texture(k, "RefractionMap"), &refracted);
    EXPECT_EQ(texture(k, "NormalMap"), &normalTexture_);
    EXPECT_EQ(sampler(k, "ReflectionMap"), WaterImporter::kTargetSampler);
    EXPECT_EQ(sampler(k, "RefractionMap"), WaterImporter::kTargetSampler);
    EXPECT_EQ(sampler(k, "NormalMap"), WaterImporter::kNormalMapSampler);
    // Takes the matrix's 16 floats in memory order, so a transposed matrix in the parameter would
    // fail the comparison.
    const std::vector<float> reflectionVp(&reflection.viewProjection.m[0][0], &reflection.viewProjection.m[0][0] + 16);
    const std::vector<float> refractionVp(&refraction.viewProjection.m[0][0], &refraction.viewProjection.m[0][0] + 16);
    expectValues({{k, "ReflectionViewProjection", reflectionVp}, {k, "RefractionViewProjection", refractionVp}},
                 "drawn");
  }
  EXPECT_EQ(buckets.getCurrentPass(), nullptr) << "both passes ended";

  // The second view of a split screen draws on the opaque queue's second sub-index.
  gfx::RenderBuckets split;
  // Two sub-indices, one for each view. Drawing view 1 has to leave sub-index 0 unused and put two
  // passes on sub-index 1, one for the water and one for the shore line.
  split.createQueues(0, 2, 8);
  water().drawSurfaces(split, 1, nullptr, nullptr, scene, reflection, refraction, &reflected, &refracted);
  ASSERT_NE(split.getQueue(0, 1), nullptr);
  EXPECT_EQ(split.getQueue(0, 1)->getPassesUsed(), 2u);
  EXPECT_EQ(split.getQueue(0, 0)->getPassesUsed(), 0u);
}

TEST_F(WaterTest, TheLightsOneOverYStaysFiniteForALevelLight) {
  ASSERT_TRUE(RenderSettings::create());
  WaterImage image;
  load(image);
  // The fourth value is 1 / y of the light's direction. At 30 degrees y is 0.5 and the result 2.
  // At 1e-5 degrees y is about 1.7e-7, whose inverse of nearly 6e6 is held to 1e6. The sign
  // survives in both cases.
  struct Case {
    float yAngle;  // degrees
    float want;    // the fourth value
  } cases[] = {{30.0f, 2.0f}, {-30.0f, -2.0f}, {1e-5f, 1e6f}, {-1e-5f, -1e6f}};
  RenderSettingsEIData preset{};
  for (const Case& c : cases) {
    preset.yAngDirectLightDirection0 = c.yAngle;
    // The order matters: the preset is put in place, applyLighting derives the light from it, and
    // only the tick after that carries the light to the material.
    RenderSettings::get()->presets[0] = &preset;
    RenderSettings::get()->current = 0;
    RenderSettings::get()->applyLighting();
    water().OnTimer(0.1f);
    std::vector<float> got = values(WaterImporter::kWaterShadow, "NormalizedLightDir", 4);
    ASSERT_EQ(got.size(), 4u);
    // The tolerance grows with the expected value, since the results range from 2 to a million.
    EXPECT_NEAR(got[3], c.want, std::fabs(c.want) * 1e-4f) << c.yAngle;
  }
  // The preset is a local of this test while the settings live on until TearDown, so the pointer
  // is taken back.
  RenderSettings::get()->presets[0] = nullptr;
}

TEST_F(WaterTest, WithoutTheSceneBlockTheLightParametersStay) {
  WaterImage image;
  load(image);
  // No RenderSettings is made in this test, so the tick finds no light and has to leave the
  // parameter at the zeros it had.
  water().OnTimer(0.5f);
  std::vector<float> got = values(WaterImporter::kWater, "LightDirInWorldSpace", 4);
  for (float v : got) EXPECT_EQ(v, 0.0f);
}

TEST(WaterFresnelTest, AnIndexOutsideTwoToFiveTakesTheNearest) {
  // Index 0 gives what 2 gives, and 6 what 5 gives. The two int32 limits show that the index is
  // limited before any arithmetic: index - 2, for instance, would overflow at the minimum.
  struct Case {
    std::int32_t index;
    float want;
  } cases[] = {{std::numeric_limits<std::int32_t>::min(), 1.0f},
               {0, 1.0f},
               {2, 1.0f},
               {3, 1.336f},
               {4, 1.683f},
               {5, 2.033f},
               {6, 2.033f},
               {std::numeric_limits<std::int32_t>::max(), 2.033f}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(WaterImporter::fresnelFactor(c.index), c.want) << c.index;
}

TEST(WaterCameraTest, TheMirrorIsGlmsReflectionTransposed) {
  for (float h : {0.0f, 1.5f, -3.0f}) {
    // Read from the right: move the plane to y = 0, flip y, move it back. A height y becomes 2h -
    // y, so at h = 1.5 a point at 4 goes to -1. The heights 0 and -3 cover a plane through the
    // origin and one below it.
    glm::mat4 reflect = glm::translate(glm::mat4(1.0f), glm::vec3(0, h, 0)) *
                        glm::scale(glm::mat4(1.0f), glm::vec3(1, -1, 1)) *
                        glm::translate(glm::mat4(1.0f), glm::vec3(0, -h, 0));
    // A row-vector matrix is the column-vector one transposed: row i is glm's column i.
    math::Matrix44 m = WaterImporter::mirror(h);
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) EXPECT_FLOAT_EQ(m.m[i][j], reflect[i][j]) << h << " " << i << "," << j;
  }
}

// Clip-space depth over w of a world point through a camera.
float clipDepth(const gfx::Camera& camera, float x, float y, float z) {
  const float p[4] = {x, y, z, 1};
  float c[4] = {};
  // A row vector times the matrix: component j of the result sums over the rows i, which matches
  // the row-vector convention of the mirror test.
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 4; ++i) c[j] += p[i] * camera.viewProjection.m[i][j];
  // Divides without a check, so the point asked about must not have a w of 0.
  return c[2] / c[3];
}

TEST_F(WaterTest, TheReflectionSeesTheMirroredSceneAboveTheSurfaceAndTheRefractionWhatLiesBelow) {
  WaterImage image;
  load(image);  // height 1.5
  gfx::Camera scene, reflection, refraction;
  scene.setPosition({0, 6, -12, 0});
  scene.lookAt({0, 1.5f, 0, 0}, {0, 1, 0, 0});
  water().setupReflectionCamera(reflection, scene);
  water().setupRefractionCamera(refraction, scene);
  // The mirrored height is 2 * 1.5 - y: the camera at 6 goes to -3, and the point at 4 used below
  // has its image at -1.
  EXPECT_NEAR(reflection.position.y, -3.0f, 1e-5f);
  // A point above the water is where the scene camera sees its mirror image.
  math::Vector4 a, b;
  math::transformPoint(a, {1, 4, 2, 1}, reflection.view);
  math::transformPoint(b, {1, -1, 2, 1}, scene.view);
  EXPECT_NEAR(a.x, b.x, 1e-4f);
  EXPECT_NEAR(a.y, b.y, 1e-4f);
  EXPECT_NEAR(a.z, b.z, 1e-4f);
  // The points share x and z and differ in height alone, so it is the cut at the water plane that
  // decides. The reflection's cut lies a little under the surface at 1.5: a point at 1.4 is kept
  // and one at 0.5 is not. The refraction drops what is above and keeps a point at 1.0.
  struct Case {
    const char* name;
    const gfx::Camera* camera;
    float y;
    bool kept;
  } cases[] = {
      {"reflection: above the surface", &reflection, 3.0f, true},
      {"reflection: just under the surface", &reflection, 1.4f, true},
      {"reflection: well under the surface", &reflection, 0.5f, false},
      {"refraction: above the surface", &refraction, 3.0f, false},
      {"refraction: under the surface", &refraction, 1.0f, true},
  };
  for (const Case& c : cases) {
    const float z = clipDepth(*c.camera, 0, c.y, 0);
    // A point survives clipping when its depth lies in 0 to 1; the cut pushes the points on its
    // far side out of that range.
    EXPECT_EQ(z >= 0.0f && z <= 1.0f, c.kept) << c.name << ": depth " << z;
  }
}

TEST_F(WaterTest, MalformedWaterIsRefused) {
  // These are values that the water divides by or wraps its timers with, so zero and negative ones
  // are refused at import. The NaN case needs a test such as !(x > 0), because x <= 0 is false for
  // NaN and would let it through. The changes are made before the record is written.
  struct Case {
    const char* name;
    void (*change)(WaterData&);
  } cases[] = {
      {"no caustics frame", [](WaterData& d) { d.causticsFrames = 0; }},
      {"a wave period of 0", [](WaterData& d) { d.wavePeriod = 0; }},
      {"a negative foam period 1", [](WaterData& d) { d.foamPeriod1 = -1; }},
      {"a foam period 2 of NaN", [](WaterData& d) { d.foamPeriod2 = std::nanf(""); }},
      {"a maximum depth of 0", [](WaterData& d) { d.maxDepth = 0; }},
      {"half-way length a of 0", [](WaterData& d) { d.halfWayLength[0] = 0; }},
      {"half-way length b negative", [](WaterData& d) { d.halfWayLength[1] = -2; }},
      {"half-way length c of 0", [](WaterData& d) { d.halfWayLength[2] = 0; }},
      {"a caustics scale of 0", [](WaterData& d) { d.causticsScale = 0; }},
  };
  for (const Case& c : cases) {
    WaterImage image;
    c.change(image.record);
    // With no frame counted the pointer is cleared too, so this case reaches the importer as an
    // empty list and not as a pointer with no count.
    if (image.record.causticsFrames == 0) image.record.caustics = nullptr;
    EXPECT_FALSE(import(*write(image))) << c.name;
    // A refused import must leave nothing loaded; otherwise the next case would be refused merely
    // because a water is already there.
    EXPECT_EQ(water().data(), nullptr) << c.name;
  }
  // What the writer cannot make: the stored count or frames changed afterwards.
  struct Patch {
    const char* name;
    std::size_t at;
    std::uint64_t value;
    std::size_t bytes;
  } patches[] = {
      {"a frame count past the frames", offsetof(WaterData, causticsFrames), kFrames + 1, 4},
      {"a negative frame count", offsetof(WaterData, causticsFrames), 0xffffffffu, 4},
      {"frames counted but missing", offsetof(WaterData, caustics), 0, sizeof(void*)},
  };
  for (const Patch& p : patches) {
    WaterImage image;
    Section* s = write(image);
    // The record starts at root inside the section, and the patch has to be made before the
    // import, which changes the buffer in place. Copying the first bytes of the 64-bit value takes
    // its low part on a little-endian host.
    std::memcpy(reinterpret_cast<std::uint8_t*>(s->bytes.data()) + s->root + p.at, &p.value, p.bytes);
    EXPECT_FALSE(import(*s)) << p.name;
  }
  WaterImage image;
  // The same image loads below under kVersion, so it is the version alone that gets these two
  // refused.
  EXPECT_FALSE(import(*write(image), 4)) << "version 4";
  EXPECT_FALSE(import(*write(image), 6)) << "version 6";
  ASSERT_TRUE(import(*write(image)));
  EXPECT_FALSE(import(*write(image))) << "a second water while one is loaded";
}

TEST_F(WaterTest, ADebugImportKeepsTheRecordUntilRelease) {
  WaterImage image;
  Section* s = write(image);
  // This address is really that of a WaterImage: the import may compare it with null but must not
  // read through it.
  sbf2::DEBUG_INFO* debug = reinterpret_cast<sbf2::DEBUG_INFO*>(&image);
  ASSERT_TRUE(import(*s, WaterImporter::kVersion, debug));
  ASSERT_NE(water().debug(), nullptr);
  // The debug entry refers to the loaded record itself and not to a copy, so the two pointers have
  // to be equal.
  EXPECT_EQ(water().debug()->data, water().data());
  // TearDown releases this section a second time, so a release with nothing loaded has to do no
  // harm.
  release(*s);
  EXPECT_EQ(water().debug(), nullptr);
  EXPECT_EQ(water().data(), nullptr);
  EXPECT_EQ(water().material(WaterImporter::kWater), nullptr);
}

}  // namespace
}  // namespace game
