#pragma once

#include <cstdint>

#include "app/ornp/hdl_timer.h"
#include "core/cstl/singleton.h"
#include "game/water/water_data.h"
#include "math/types/matrix44.h"
#include "math/types/vector4.h"
#include "scene/hdl_import.h"

namespace gfx {
struct Camera;
class Material;
class RenderBuckets;
class RenderItemList;
namespace tex {
class Texture;
}
}  // namespace gfx

namespace game {

// What a debug import keeps of the water: the record it showed.
struct WaterDebug {
  explicit WaterDebug(const WaterData* data) : data(data) {}
  virtual ~WaterDebug() = default;
  const WaterData* data;
};

// The level's one water ("Water" sections): the plane with its five
// materials, whose time-dependent parameters the timer animates, the
// cameras that render what the surface reflects and refracts, and the
// drawing of the water and shore meshes in the opaque pass.
class WaterImporter : public cstl::Singleton<WaterImporter>, public ornp::HDL_TIMER, public sbf2::HDL_IMPORT {
 public:
  static constexpr const char* kTypeName = "Water";
  static constexpr std::uint32_t kVersion = 5;
  static constexpr std::uint32_t kTimerOrder = 200;

  enum MaterialKind : std::uint32_t { kWater, kShoreLine, kCaustics, kChromaticDarken, kWaterShadow, kMaterialCount };
  static constexpr const char* kShaderNames[kMaterialCount] = {"Water", "ShoreLine", "Caustics", "ChromaticDarken",
                                                               "WaterShadow"};
  // Sampler words of the textures the water sets.
  static constexpr std::uint32_t kTargetSampler = 0x121201;
  static constexpr std::uint32_t kNormalMapSampler = 0x9201;
  static constexpr std::uint32_t kFoamSampler = 0x209b08;
  static constexpr std::uint32_t kCausticsSampler = 0x9b08;
  static constexpr float kWave2StartPhase = 0.1f;

  WaterImporter();
  ~WaterImporter() override;

  // Refused: another version, an image that fails its checks, a second
  // water while one is loaded.
  bool OnDataImport(sbf2::SBF_LOADER_FAST* loader, std::uint32_t version, void* data, fs::FILE_BIN_READER* reader,
                    std::uint32_t reference, sbf2::DEBUG_INFO* debug) override;
  // Only the section whose water is loaded unloads it.
  void OnRelease(sbf2::SBF_LOADER_FAST* loader, std::uint32_t version, void* data, fs::FILE_BIN_READER* reader,
                 std::uint32_t reference) override;
  // Waves, shore foam, light and caustics move on by the step.
  void OnTimer(float dt) override;

  // 1.0 without water.
  float getReflectionBlurFirst() const;
  float getReflectionBlurSecond() const;
  // The plane's height; 0 without water.
  float height() const;
  // The scene camera mirrored about the plane, keeping what lies above a
  // plane just below it.
  void setupReflectionCamera(gfx::Camera& camera, const gfx::Camera& scene) const;
  // The scene camera clipped at the plane, keeping what lies under the water.
  void setupRefractionCamera(gfx::Camera& camera, const gfx::Camera& scene) const;
  // The water list with "Water", then the shore list with "ShoreLine", on
  // queue slot 0 of the view; nothing without water.
  void drawSurfaces(gfx::RenderBuckets& buckets, std::uint32_t view, const gfx::RenderItemList* water,
                    const gfx::RenderItemList* shore, const gfx::Camera& scene, const gfx::Camera& reflection,
                    const gfx::Camera& refraction, const gfx::tex::Texture* reflectionTexture,
                    const gfx::tex::Texture* refractionTexture);

  // Null without water (or when its shader is missing).
  gfx::Material* material(MaterialKind kind) const { return materials_[kind]; }
  const WaterData* data() const { return data_; }
  const WaterDebug* debug() const { return debug_; }
  float causticsTime() const { return causticsTime_; }
  float wavePhase(int wave) const { return wave == 0 ? wave1Phase_ : wave2Phase_; }

  // The mirror about the plane y = height, for row vectors.
  static math::Matrix44 mirror(float height);
  // The factor a Fresnel index selects; an index outside 2 to 5 takes the nearest.
  static float fresnelFactor(std::int32_t index);
  // The first two columns of the wave's texture transform, each as three values and 0.
  static void waveTransform(const WaterData::Wave& wave, float phase, math::Vector4* column0, math::Vector4* column1);

 private:
  void createMaterials();
  void destroyMaterials();
  void applyParameters();
  void applyWave(const WaterData::Wave& wave, float* phase, float dt, const char* column0, const char* column1);
  void applyLight(const math::Vector4& light);
  void applyCaustics(float dt);

  gfx::Material* materials_[kMaterialCount] = {};
  float causticsTime_ = 0;
  float wave1Phase_ = 0;
  float wave2Phase_ = kWave2StartPhase;
  float waveTime_ = 0;
  float foamTime1_ = 0;
  float foamTime2_ = 0;
  WaterData* data_ = nullptr;
  WaterDebug* debug_ = nullptr;
  void* section_ = nullptr;
};

}  // namespace game
