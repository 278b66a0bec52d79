#pragma once

#include <cstdint>

#include "datamng/ext_pointer_data.h"
#include "datacompile/type/describe.h"
#include "gfx/particle/uniform_spline.h"

// The exported parameter record of a particle effect: how particles are
// emitted, how they evolve over their life, how they are drawn and how the
// effect's playback runs. One "AnimDirectionalParams" section holds one.
namespace part {

// One cell of the effect's texture atlas, in texels. The margins let a
// trimmed sprite keep the size and centre of its untrimmed cell.
struct AnimDirectionalParticleFrame {
  static constexpr const char* kRttiName = "part::AnimDirectionalParticleFrame";
  template <typename F>
  static void fields(F& f) {
    f(&AnimDirectionalParticleFrame::x, &AnimDirectionalParticleFrame::y, &AnimDirectionalParticleFrame::width,
      &AnimDirectionalParticleFrame::height, &AnimDirectionalParticleFrame::marginTop,
      &AnimDirectionalParticleFrame::marginBottom, &AnimDirectionalParticleFrame::marginLeft,
      &AnimDirectionalParticleFrame::marginRight);
  }

  float x = 0, y = 0, width = 0, height = 0;
  float marginTop = 0, marginBottom = 0, marginLeft = 0, marginRight = 0;
};

// The six life curves side by side, one frame per sample, and a copy of the
// last so that interpolation at life fraction 1 reads one frame past it.
struct alignas(16) ParticleCurveFrame {
  float red, green, blue, alpha, size, acceleration, zero;
};

struct ParticleCurveTable {
  ParticleCurveFrame* frames = nullptr;  // count + 1
  std::uint32_t count = 0;
};

enum PlayMode : std::int32_t {
  kPlaying = 0,
  kReversePlaying = 1,
  kCyclePlaying = 2,
  kCycleReversePlaying = 3,
  kCycleWithReversePlaying = 4,
};

// The mode of a name, letter case aside; 0 for an empty or unknown name.
std::int32_t playModeByName(const char* name);

struct AnimDirectionalParams {
  static constexpr const char* kRttiName = "part::AnimDirectionalParams";
  using Self = AnimDirectionalParams;
  template <typename F>
  static void fields(F& f) {
    f(&Self::followEmitter, &Self::scaleWithTransform, &Self::followFactor, &Self::sizeScaleMin, &Self::sizeScaleMax,
      &Self::speedScale, &Self::speedRandom, &Self::emissionScale, &Self::maxParticles, &Self::tintColor,
      &Self::drawDepthMin, &Self::drawDepthMax, &Self::lifetime, &Self::quadWidth, &Self::quadHeight,
      &Self::lifetimeRandom, &Self::spreadAngleA, &Self::spreadAngleB, &Self::gravity, &Self::spinSpeed,
      &Self::spinSpeedRandom, &Self::randomSpinDirection, &Self::alignToVelocity, &Self::atlasColumns,
      &Self::atlasRows, &Self::atlasFrameRate, &Self::useFixedStep, &Self::fixedStep, &Self::emissionRateCurve,
      &Self::speedCurve, &Self::alphaCurve, &Self::redCurve, &Self::greenCurve, &Self::blueCurve, &Self::sizeCurve,
      &Self::accelerationCurve, &Self::duration, &Self::texture, &Self::additiveBlend, &Self::fixedDepth,
      &Self::shaderValue, &Self::playMode, &Self::playStart, &Self::playEnd, datacompile::runtime(&Self::curveTable),
      &Self::atlasFrames, &Self::reserved);
  }
  // Binds the texture to the "TexItem" section whose reference the slot holds.
  static constexpr unsigned kPassBit = 0;
  static void pass(AnimDirectionalParams* params);
  // Frees the curve table the importer built.
  static void undo(AnimDirectionalParams* params);

  // Builds curveTable from the six life curves; false (nothing built) when
  // one is missing, they differ in length, they hold no sample, or memory
  // runs out.
  bool buildCurveTable();
  void freeCurveTable();
  std::int32_t frameCount() const { return atlasColumns * atlasRows; }

  std::int32_t followEmitter = 0;
  std::int32_t scaleWithTransform = 0;
  float followFactor = 0;
  float sizeScaleMin = 1;
  float sizeScaleMax = 1;
  float speedScale = 1;
  float speedRandom = 0;
  float emissionScale = 1;
  std::int32_t maxParticles = 0;
  std::uint32_t tintColor = 0xFFFFFFFF;
  float drawDepthMin = 0;
  float drawDepthMax = 0;
  float lifetime = 1;
  float quadWidth = 1;
  float quadHeight = 1;
  float lifetimeRandom = 0;
  float spreadAngleA = 0;
  float spreadAngleB = 0;
  float gravity = 0;
  float spinSpeed = 0;
  float spinSpeedRandom = 0;
  std::int32_t randomSpinDirection = 0;
  std::int32_t alignToVelocity = 0;
  std::int32_t atlasColumns = 1;
  std::int32_t atlasRows = 1;
  float atlasFrameRate = 0;
  std::int32_t useFixedStep = 0;
  float fixedStep = 0;
  math::spline::UniformSpline* emissionRateCurve = nullptr;
  math::spline::UniformSpline* speedCurve = nullptr;
  math::spline::UniformSpline* alphaCurve = nullptr;
  math::spline::UniformSpline* redCurve = nullptr;
  math::spline::UniformSpline* greenCurve = nullptr;
  math::spline::UniformSpline* blueCurve = nullptr;
  math::spline::UniformSpline* sizeCurve = nullptr;
  math::spline::UniformSpline* accelerationCurve = nullptr;
  float duration = 1;
  datamng::ExtPointerData texture;
  std::int32_t additiveBlend = 0;
  std::int32_t fixedDepth = 0;
  float shaderValue = 0;
  std::int32_t playMode = 0;
  float playStart = 0;
  float playEnd = 1;
  ParticleCurveTable* curveTable = nullptr;
  AnimDirectionalParticleFrame* atlasFrames = nullptr;  // atlasColumns x atlasRows
  std::uint32_t reserved = 0;
};

}  // namespace part
