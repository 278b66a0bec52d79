/*
 * Loads one level's water, keeps its materials fed and queues its surfaces for drawing.
 * OnDataImport stores the image, creates the materials and writes the values that stay fixed;
 * OnTimer then moves the wave, foam and caustics clocks and writes what depends on them and on the
 * light. The reflection and refraction cameras are derived from the scene's camera, and
 * drawSurfaces takes them with their textures and queues the water and shore lists. data_ is the
 * shared switch: while it is null the timer and the drawing do nothing and the getters give
 * defaults. OnRelease undoes the import.
 */
#include "game/water/water_importer.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "core/log/log_level.h"
#include "core/log/log_sink.h"
#include "datacompile/type/compiled_type.h"
#include "fs/streams/file_bin_reader.h"
#include "game/render/render_settings.h"
#include "gfx/material/material.h"
#include "gfx/queue/render_buckets.h"
#include "gfx/scene/camera.h"
#include "gfx/shader/shader.h"
#include "gfx/shader/shader_manager.h"
#include "math/types/plane.h"
#include "scene/import_context.h"

DATACOMPILE_REGISTER(game::WaterData);

namespace game {

namespace {

constexpr char kLogChannel[] = "game";
constexpr float kTwoPi = 6.28318530718f;
// Entry 0 belongs to index kFirstFresnelIndex. fresnelFactor takes the upper limit from the
// table's size, so a longer table widens the accepted range by itself.
constexpr float kFresnelFactors[] = {1.0f, 1.336f, 1.683f, 2.033f};
constexpr std::int32_t kFirstFresnelIndex = 2;
// The reflection keeps what lies a little below the surface, so the shore
// does not open a gap along the water line.
constexpr float kReflectionClipDepth = 0.2f;
// The shadow lies just above the surface it darkens.
constexpr float kShadowLift = 0.1f;
// 1 / L.y of a light nearly level stays finite.
constexpr float kMinLightY = 1e-6f;
// Equals 1 / kMinLightY, so the substitute joins the true quotient without a jump at the
// threshold.
constexpr float kSteepLight = 1e6f;
constexpr std::uint32_t kShoreBlend = 0xc40621;
constexpr std::uint32_t kCausticsBlend = 0x420211;
constexpr std::uint32_t kDarkenBlend = 0x20071;
constexpr std::uint32_t kShadowBlend = 0x20011;
// The opaque pass's queue; its sub-index is the view.
constexpr std::uint32_t kQueueSlot = 0;

// A value parameter's first word (the material's setFloat writes a sampler's second).
void setFloat(gfx::Material* m, const char* name, float value) {
  // A material is null when its shader was not found; these setters skip it, so their callers need
  // no test of their own.
  if (m) m->setFloatArray(m->getParamIndex(name), &value, 1);
}
void setFloats(gfx::Material* m, const char* name, const float* values, std::uint32_t count) {
  if (m) m->setFloatArray(m->getParamIndex(name), values, count);
}
void setVector(gfx::Material* m, const char* name, const math::Vector4& v) {
  if (m) m->setVector4(m->getParamIndex(name), v);
}
void setTexture(gfx::Material* m, const char* name, const gfx::tex::Texture* texture, std::uint32_t sampler) {
  if (!m) return;
  const std::int32_t index = m->getParamIndex(name);
  m->setTexture(index, texture);
  m->setSamplerState(index, sampler);
}
void setMatrix(gfx::Material* m, const char* name, const math::Matrix44& matrix) {
  if (m) m->setMatrixArray(m->getParamIndex(name), &matrix, 1);
}

// A timer past its period goes back by one period.
void advance(float* time, float dt, float period) {
  *time += dt;
  // With a period of 4, 3.9 + 0.3 becomes 0.2. A step longer than the period leaves a rest above
  // it, which later calls take down one period at a time.
  if (*time > period) *time -= period;
}

math::Vector4 cross(const math::Vector4& a, const math::Vector4& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f};
}

math::Vector4 scaled(const math::Vector4& v, float k) { return {v.x * k, v.y * k, v.z * k, v.w * k}; }

// The camera's projection with its near plane through the point at the
// height, facing up, for the camera's own view.
void clipAt(gfx::Camera& camera, float y) {
  math::Plane plane{};
  plane.point = {0.0f, y, 0.0f, 0.0f};
  plane.normal = {0.0f, 1.0f, 0.0f, 0.0f};
  math::Matrix44 oblique;
  // Reads the camera's current view and projection, so the view must be final before this call and
  // the projection must not be oblique already. Both callers start from a fresh copy of the
  // scene's camera.
  math::Matrix44::setObliqueNearPlane(oblique, camera.projection, camera.view, plane);
  camera.setProjectionMatrix(&oblique);
}

}  // namespace

WaterImporter::WaterImporter() : HDL_TIMER(kTimerOrder, ornp::getTimerCollection()), HDL_IMPORT(kTypeName) {}

// Frees what this object allocated itself; the loaded image is given back in OnRelease.
WaterImporter::~WaterImporter() {
  destroyMaterials();
  delete debug_;
}

bool WaterImporter::OnDataImport(sbf2::SBF_LOADER_FAST* loader, std::uint32_t version, void* data,
                                 fs::FILE_BIN_READER* reader, std::uint32_t reference, sbf2::DEBUG_INFO* debug) {
  if (version != kVersion) return false;
  // A second water would take the first one's materials, and the first
  // one's release would then take the second's.
  if (data_) {
    vel::logSinkf(vel::MSG_ERROR, kLogChannel, "a second Water section is refused while one is loaded");
    return false;
  }
  // Members are set after this succeeds, so a failed load leaves the importer as empty as before.
  auto* water = sbf2::loadDatacompileData<WaterData>(loader, data, reader, reference);
  if (!water) return false;
  data_ = water;
  // The section's address identifies the accepted water: OnRelease compares against it, so
  // releasing a refused second section leaves the loaded one alone.
  section_ = data;
  // Without memory the debug object stays null and the water loads all the same.
  if (debug) debug_ = new (std::nothrow) WaterDebug(water);
  // Must come before applyParameters: the setters skip null materials, and the fixed values are
  // not written again later.
  createMaterials();
  causticsTime_ = 0;
  wave1Phase_ = 0;
  wave2Phase_ = kWave2StartPhase;
  waveTime_ = foamTime1_ = foamTime2_ = 0;
  applyParameters();
  return true;
}

void WaterImporter::OnRelease(sbf2::SBF_LOADER_FAST* loader, std::uint32_t, void* data, fs::FILE_BIN_READER* reader,
                              std::uint32_t reference) {
  if (!data_ || data != section_) return;
  // The materials and the debug object were filled from the image, so they go first, and data_ is
  // cleared before the image is unloaded.
  destroyMaterials();
  delete debug_;
  debug_ = nullptr;
  data_ = nullptr;
  section_ = nullptr;
  reader->Seek(0, fs::FS_SEEK_SET);
  sbf2::unloadDatacompileData(data, reader);
  sbf2::setReferenceRootOf(loader, reference, nullptr);
}

// Fills each slot of materials_ with a new material of its own or null. A missing shader does not
// stop the others, and the log names just the first one missing.
void WaterImporter::createMaterials() {
  gfx::ShaderManager* shaders = gfx::ShaderManager::get();
  const char* missing = nullptr;
  for (std::uint32_t k = 0; k < kMaterialCount; ++k) {
    gfx::Shader* shader = shaders ? shaders->findShader(kShaderNames[k]) : nullptr;
    materials_[k] = shader ? shader->createMaterial() : nullptr;
    if (!materials_[k] && !missing) missing = kShaderNames[k];
  }
  // What has no material is neither animated nor drawn.
  if (missing) vel::logSinkf(vel::MSG_ERROR, kLogChannel, "the water has no \"%s\" material", missing);
  using W = gfx::Material::PassWord;
  if (gfx::Material* m = materials_[kShoreLine]) m->setPassState(0, W::kBlendWord, kShoreBlend);
  if (gfx::Material* m = materials_[kCaustics]) m->setPassState(0, W::kBlendWord, kCausticsBlend);
  if (gfx::Material* m = materials_[kChromaticDarken]) {
    m->setPassState(0, W::kBlendWord, kDarkenBlend);
    m->setPassState(0, W::kAlphaTestWord, 0);
  }
  if (gfx::Material* m = materials_[kWaterShadow]) {
    m->setPassState(0, W::kBlendWord, kShadowBlend);
    m->setPassState(0, W::kAlphaTestWord, 0);
  }
}

void WaterImporter::destroyMaterials() {
  for (gfx::Material*& m : materials_) {
    delete m;
    // Nulling the slot lets the destructor run this again after a release without deleting twice.
    m = nullptr;
  }
}

// Clamps the index to the table's range, here 2 to 5, before shifting it to start at 0: index 3
// gives 1.336, index 0 gives 1.0 and index 9 gives 2.033.
float WaterImporter::fresnelFactor(std::int32_t index) {
  const std::int32_t last = kFirstFresnelIndex + static_cast<std::int32_t>(std::size(kFresnelFactors)) - 1;
  return kFresnelFactors[std::clamp(index, kFirstFresnelIndex, last) - kFirstFresnelIndex];
}

void WaterImporter::applyParameters() {
  const WaterData& d = *data_;
  const float fresnel = fresnelFactor(d.fresnelIndex);
  // The two factors add up to 1, and the second turns negative once the first exceeds 1: index 2
  // gives {1, 0}, index 3 gives {1.336, -0.336}.
  const float powerFactors[2] = {fresnel, 1.0f - fresnel};
  // Water and shore line get the same look, so a value changed for one must be changed for the
  // other or the two surfaces differ where they meet.
  for (gfx::Material* m : {materials_[kWater], materials_[kShoreLine]}) {
    setFloat(m, "WaveBlendFactor", d.waveBlendFactor);
    setFloats(m, "Color", d.color, 4);
    setFloats(m, "Specular", d.specular, 4);
    setFloat(m, "SpecularDistortion", d.specularDistortion);
    setFloat(m, "CosinePower", d.cosinePower);
    setFloat(m, "DiffuseInfluence", d.diffuseInfluence);
    setFloat(m, "ReflectionAmount", d.reflectionAmount);
    setFloat(m, "ReflectionDistortionAmount", d.reflectionDistortionAmount);
    setFloat(m, "RefractionAmount", d.refractionAmount);
    setFloat(m, "RefractionDistortionAmount", d.refractionDistortionAmount);
    setFloats(m, "FresnelPowerFactors", powerFactors, 2);
    setFloat(m, "FresnelMinValue", d.fresnelMinValue);
    setFloat(m, "FresnelMaxValue", d.fresnelMaxValue);
    setFloat(m, "FogDensity", d.fogDensity);
    setFloat(m, "FogMaxValue", d.fogMaxValue);
    setFloats(m, "FogColor", d.fogColor, 4);
  }
  setFloat(materials_[kWaterShadow], "WaterHeight", d.height + kShadowLift);

  gfx::Material* shore = materials_[kShoreLine];
  // Two cases end in a missing texture here: no foam entry at all, or an entry whose reference is
  // empty.
  setTexture(shore, "FoamTexture", d.foam ? d.foam->get() : nullptr, kFoamSampler);
  struct Named {
    const char* name;
    float value;
  };
  const Named shoreValues[] = {
      {"WavePhaseShift", d.wavePhaseShift},
      {"WaveSplashPower", d.waveSplashPower},
      {"WaveReturnPower", d.waveReturnPower},
      {"WaveAmplitude", d.waveAmplitude},
      {"WaveAmplitudeVariation", d.waveAmplitudeVariation},
      {"WaveAmplitudeVariationPhaseShift", d.waveAmplitudeVariationPhaseShift},
      {"FoamPhaseShift1", d.foamPhaseShift1},
      {"FoamPhaseShift2", d.foamPhaseShift2},
      {"FoamAmplitude1", d.foamAmplitude1},
      {"FoamAmplitude2", d.foamAmplitude2},
      {"FoamDistortionFactor1_1", d.foamDistortionFactor1_1},
      {"FoamDistortionFactor1_2", d.foamDistortionFactor1_2},
      {"FoamDistortionFactor2_1", d.foamDistortionFactor2_1},
      {"FoamDistortionFactor2_2", d.foamDistortionFactor2_2},
      {"FoamIntensity1", d.foamIntensity1},
      {"FoamIntensity2", d.foamIntensity2},
      {"FoamDelta", d.foamDelta},
  };
  for (const Named& v : shoreValues) setFloat(shore, v.name, v.value);

  // Dividing is fine because WaterData::check demands lengths above 0; a length of 4 gives 0.25.
  // The trailing 0 fills the fourth component.
  const float invHalfWay[4] = {1.0f / d.halfWayLength[0], 1.0f / d.halfWayLength[1], 1.0f / d.halfWayLength[2], 0};
  gfx::Material* darken = materials_[kChromaticDarken];
  setFloat(darken, "WaterHeight", d.height);
  setFloat(darken, "InvMaxDepth", 1.0f / d.maxDepth);
  setFloats(darken, "InvHalfWayLength", invHalfWay, 4);

  gfx::Material* caustics = materials_[kCaustics];
  setFloat(caustics, "InvMaxDepth", 1.0f / d.maxDepth);
  setFloat(caustics, "WaterHeight", d.height);
  setFloats(caustics, "CausticsColor", d.causticsColor, 4);
}

// Builds the two columns that turn a world position into texture coordinates: u is (x, z, 1)
// dotted with column0, v with column1. With angle 0, scale 4, stretch 1 and phase 0.5, the point x
// = 8, z = 4 gets u = 2.5 and v = 1.
void WaterImporter::waveTransform(const WaterData::Wave& wave, float phase, math::Vector4* column0,
                                  math::Vector4* column1) {
  // Rows (x, z, 1) times scale, then rotation, then the offset along u.
  const float su = wave.stretch / wave.scale, sv = 1.0f / wave.scale;
  // Scaling comes before the rotation, so stretch acts along world x whatever the angle. The phase
  // sits in the third component, which the row's 1 multiplies, and so shifts u unscaled.
  const float c = std::cos(wave.angle), s = std::sin(wave.angle);
  *column0 = {su * c, -sv * s, phase, 0.0f};
  *column1 = {su * s, sv * c, 0.0f, 0.0f};
}

void WaterImporter::applyWave(const WaterData::Wave& wave, float* phase, float dt, const char* column0,
                              const char* column1) {
  // Subtracting the floor drops whole repeats of either sign, however long the step: 2.3 becomes
  // 0.3, and a negative speed that reaches -0.05 continues at 0.95. Keeping the phase small also
  // preserves its float precision.
  const float moved = *phase + wave.speed * dt;
  *phase = moved - std::floor(moved);
  math::Vector4 c0, c1;
  waveTransform(wave, *phase, &c0, &c1);
  for (gfx::Material* m : {materials_[kWater], materials_[kShoreLine]}) {
    setVector(m, column0, c0);
    setVector(m, column1, c1);
  }
}

void WaterImporter::applyLight(const math::Vector4& light) {
  for (gfx::Material* m : {materials_[kWater], materials_[kShoreLine]}) setVector(m, "LightDirInWorldSpace", light);
  // copysign keeps the side the light comes from: a y of -1e-7 gives -1e6, not +1e6.
  const float y = std::fabs(light.y) < kMinLightY ? std::copysign(kSteepLight, light.y) : 1.0f / light.y;
  setVector(materials_[kWaterShadow], "NormalizedLightDir", {light.x, light.y, light.z, y});

  math::Vector4 x, yAxis;
  // Spans the plane across the light for projecting the caustics: x is level and perpendicular to
  // the light, yAxis perpendicular to both. A light of (0.6, -0.8, 0) gives x = (0, 0, -1) and
  // yAxis = (-0.8, -0.6, 0).
  math::normalize3(x, cross({0.0f, 1.0f, 0.0f, 0.0f}, light));
  yAxis = cross(x, light);
  // A larger scale shortens the axes and so enlarges the pattern: scale 4 leaves x with length
  // 0.25.
  const float inverseScale = 1.0f / data_->causticsScale;
  setVector(materials_[kCaustics], "xAxisWithScale", scaled(x, inverseScale));
  setVector(materials_[kCaustics], "yAxisWithScale", scaled(yAxis, inverseScale));
}

// Steps the animation clock, counted in frames rather than seconds, and picks the texture of the
// current frame. With 16 frames, a clock reaching 16.28 goes back to 0.28 and shows frame 0.
void WaterImporter::applyCaustics(float dt) {
  const WaterData& d = *data_;
  const auto frames = static_cast<float>(d.causticsFrames);
  causticsTime_ += d.causticsSpeed * dt;
  if (causticsTime_ > frames) causticsTime_ -= frames;
  // In floating point: a time far outside the frames must not overflow a conversion.
  double frame = std::isfinite(causticsTime_) ? std::fmod(std::trunc(static_cast<double>(causticsTime_)), frames) : 0.0;
  // fmod keeps the sign of its first operand, so a clock running backwards needs this: -3.5
  // truncates to -3 and becomes frame 13 of 16.
  if (frame < 0) frame += frames;
  // A very large frame count may round up when converted to float, so the index is limited by the
  // integer count.
  const auto index = std::min(static_cast<std::int32_t>(frame), d.causticsFrames - 1);
  setTexture(materials_[kCaustics], "CausticsMap", d.caustics[index].get(), kCausticsSampler);
}

void WaterImporter::OnTimer(float dt) {
  if (!data_) return;
  const WaterData& d = *data_;
  advance(&waveTime_, dt, d.wavePeriod);
  advance(&foamTime1_, dt, d.foamPeriod1);
  advance(&foamTime2_, dt, d.foamPeriod2);
  applyWave(d.wave1, &wave1Phase_, dt, "Wave1Transform0", "Wave1Transform1");
  applyWave(d.wave2, &wave2Phase_, dt, "Wave2Transform0", "Wave2Transform1");
  // Without render settings the materials keep the light vectors they had.
  if (RenderSettings::exists()) applyLight(RenderSettings::get()->lighting()[1]);
  gfx::Material* shore = materials_[kShoreLine];
  // Turns seconds into an angle over one period: 1 second of a 4 second period gives a quarter
  // turn, about 1.57. The check on the image keeps the periods above 0.
  setFloat(shore, "WaveTime", waveTime_ / d.wavePeriod * kTwoPi);
  setFloat(shore, "FoamTime1", foamTime1_ / d.foamPeriod1 * kTwoPi);
  setFloat(shore, "FoamTime2", foamTime2_ / d.foamPeriod2 * kTwoPi);
  applyCaustics(dt);
}

float WaterImporter::getReflectionBlurFirst() const { return data_ ? data_->reflectionBlurFirst : 1.0f; }
float WaterImporter::getReflectionBlurSecond() const { return data_ ? data_->reflectionBlurSecond : 1.0f; }
float WaterImporter::height() const { return data_ ? data_->height : 0.0f; }

// Reflects row vectors in the plane y = height: y becomes 2 * height - y, so at height 3 a point
// at 5 lands at 1 and points on the plane stay put. The reflection also reverses the triangles'
// winding.
math::Matrix44 WaterImporter::mirror(float height) {
  math::Matrix44 m{};
  m.m[0][0] = 1.0f;
  m.m[1][1] = -1.0f;
  m.m[2][2] = 1.0f;
  m.m[3][1] = 2.0f * height;
  m.m[3][3] = 1.0f;
  return m;
}

void WaterImporter::setupReflectionCamera(gfx::Camera& camera, const gfx::Camera& scene) const {
  const float h = height();
  camera = scene;
  // The mirror stands on the left, so world points are reflected before the scene's view applies.
  // The inverse and the position below must follow the same mirror, and the clipping comes last
  // because it reads the new view.
  math::Matrix44::multiply(camera.view, mirror(h), scene.view);
  math::Matrix44::inverse(camera.cameraToWorld, camera.view);
  camera.position = {scene.position.x, 2.0f * h - scene.position.y, scene.position.z, scene.position.w};
  clipAt(camera, h - kReflectionClipDepth);
}

// Keeps the scene's view and position and replaces just the projection, with the clip plane
// exactly at the water's height.
void WaterImporter::setupRefractionCamera(gfx::Camera& camera, const gfx::Camera& scene) const {
  camera = scene;
  clipAt(camera, height());
}

// Binds both targets with the matrices of the cameras that belong to them, then queues water
// before shore. The cameras passed in must be the ones the textures were drawn with, or the images
// shift against the surface.
void WaterImporter::drawSurfaces(gfx::RenderBuckets& buckets, std::uint32_t view, const gfx::RenderItemList* water,
                                 const gfx::RenderItemList* shore, const gfx::Camera& scene,
                                 const gfx::Camera& reflection, const gfx::Camera& refraction,
                                 const gfx::tex::Texture* reflectionTexture,
                                 const gfx::tex::Texture* refractionTexture) {
  if (!data_) return;
  for (gfx::Material* m : {materials_[kWater], materials_[kShoreLine]}) {
    setTexture(m, "ReflectionMap", reflectionTexture, kTargetSampler);
    setTexture(m, "RefractionMap", refractionTexture, kTargetSampler);
    setTexture(m, "NormalMap", data_->normalMap ? data_->normalMap->get() : nullptr, kNormalMapSampler);
    setMatrix(m, "ReflectionViewProjection", reflection.viewProjection);
    setMatrix(m, "RefractionViewProjection", refraction.viewProjection);
  }
  const struct {
    const gfx::RenderItemList* list;
    gfx::Material* material;
  } passes[] = {{water, materials_[kWater]}, {shore, materials_[kShoreLine]}};
  for (const auto& p : passes) {
    // Without its material the list would draw with the meshes' own.
    if (!p.material || !buckets.beginPass(kQueueSlot, view, gfx::RenderBuckets::kOpaquePass, scene)) continue;
    buckets.addList(kQueueSlot, view, p.list, p.material);
    buckets.endPass(kQueueSlot, view);
  }
}

}  // namespace game
