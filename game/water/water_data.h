#pragma once

#include <cstdint>

#include "datamng/ext_pointer_data.h"
#include "datacompile/type/describe.h"

namespace gfx::tex {
class Texture;
}

namespace game {

// A level's water as its "Water" section brings it: the textures, the two
// wave layers, the surface's colours and the shore's wave and foam timing.
// The unused words keep the stored offsets.
struct WaterData {
  // One texture of the water: in the image the reference of the "TexItem"
  // section it names, once loaded that section's texture (empty, and
  // reported, when the section is not loaded).
  struct Texture {
    static constexpr const char* kRttiName = "game::WaterData::Texture";
    template <typename F>
    static void fields(F& f) {
      f(&Texture::handle);
    }
    static constexpr unsigned kPassBit = 0;
    static void pass(Texture* texture);

    gfx::tex::Texture* get() const;

    datamng::ExtPointerData handle;
  };

  struct Wave {
    static constexpr const char* kRttiName = "game::WaterData::Wave";
    template <typename F>
    static void fields(F& f) {
      f(&Wave::angle, &Wave::scale, &Wave::stretch, &Wave::speed);
    }
    float angle;    // radians
    float scale;    // world units one texture repeat covers
    float stretch;  // across the first axis
    float speed;    // texture repeats a second along the first axis
  };

  static constexpr const char* kRttiName = "game::WaterData";
  template <typename F>
  static void fields(F& f) {
    f(&WaterData::foam, &WaterData::normalMap,
      datacompile::counted(&WaterData::caustics, &WaterData::causticsFrames), &WaterData::causticsFrames,
      &WaterData::wave1, &WaterData::wave2, &WaterData::waveBlendFactor, &WaterData::unused0, &WaterData::color,
      &WaterData::specular, &WaterData::specularDistortion, &WaterData::cosinePower, &WaterData::diffuseInfluence,
      &WaterData::reflectionBlurFirst, &WaterData::reflectionBlurSecond, &WaterData::reflectionAmount,
      &WaterData::reflectionDistortionAmount, &WaterData::refractionAmount, &WaterData::refractionDistortionAmount,
      &WaterData::fresnelIndex, &WaterData::fresnelMinValue, &WaterData::fresnelMaxValue, &WaterData::height,
      &WaterData::maxDepth, &WaterData::halfWayLength, &WaterData::unused1, &WaterData::causticsColor,
      &WaterData::causticsSpeed, &WaterData::causticsScale, &WaterData::fogDensity, &WaterData::fogMaxValue,
      &WaterData::fogColor, &WaterData::wavePeriod, &WaterData::wavePhaseShift, &WaterData::waveSplashPower,
      &WaterData::waveReturnPower, &WaterData::waveAmplitude, &WaterData::waveAmplitudeVariation,
      &WaterData::waveAmplitudeVariationPhaseShift, &WaterData::foamPeriod1, &WaterData::foamPeriod2,
      &WaterData::foamPhaseShift1, &WaterData::foamPhaseShift2, &WaterData::foamAmplitude1,
      &WaterData::foamAmplitude2, &WaterData::foamDistortionFactor1_1, &WaterData::foamDistortionFactor1_2,
      &WaterData::foamDistortionFactor2_1, &WaterData::foamDistortionFactor2_2, &WaterData::foamIntensity1,
      &WaterData::foamIntensity2, &WaterData::foamDelta);
  }
  // The timers and the caustics projection divide by these: a frame count
  // below 1 and a period, depth, half-way length or scale not above 0 (or
  // not a number) refuse the image.
  static bool check(const WaterData& data);

  Texture* foam;
  Texture* normalMap;
  Texture* caustics;  // the animation's frames
  std::int32_t causticsFrames;
  Wave wave1;
  Wave wave2;
  float waveBlendFactor;
  std::uint32_t unused0[3];
  float color[4];
  float specular[4];
  float specularDistortion;
  float cosinePower;
  float diffuseInfluence;
  // The reflection's blur, first along (0, 1), then along (1, 0).
  float reflectionBlurFirst;
  float reflectionBlurSecond;
  float reflectionAmount;
  float reflectionDistortionAmount;
  float refractionAmount;
  float refractionDistortionAmount;
  std::int32_t fresnelIndex;  // 2 to 5
  float fresnelMinValue;
  float fresnelMaxValue;
  float height;  // the plane y = height
  float maxDepth;
  float halfWayLength[3];
  std::uint32_t unused1[3];
  float causticsColor[4];
  float causticsSpeed;  // frames a second
  float causticsScale;
  float fogDensity;
  float fogMaxValue;
  float fogColor[4];
  float wavePeriod;  // seconds
  float wavePhaseShift;
  float waveSplashPower;
  float waveReturnPower;
  float waveAmplitude;
  float waveAmplitudeVariation;
  float waveAmplitudeVariationPhaseShift;
  float foamPeriod1;  // seconds
  float foamPeriod2;
  float foamPhaseShift1;
  float foamPhaseShift2;
  float foamAmplitude1;
  float foamAmplitude2;
  float foamDistortionFactor1_1;
  float foamDistortionFactor1_2;
  float foamDistortionFactor2_1;
  float foamDistortionFactor2_2;
  float foamIntensity1;
  float foamIntensity2;
  float foamDelta;
};

}  // namespace game
