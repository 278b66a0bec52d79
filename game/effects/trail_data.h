#pragma once

namespace trail {

// A "Trail" section's record.
struct TrailData {
  static constexpr const char* kRttiName = "trail::TrailData";
  template <typename F>
  static void fields(F& f) {
    f(&TrailData::delay, &TrailData::alphaSpeed, &TrailData::maxCount, &TrailData::maxAlpha,
      &TrailData::trailsOnFrame, &TrailData::colorR, &TrailData::colorG, &TrailData::colorB);
  }

  float delay;          // seconds between emissions
  float alphaSpeed;     // fade per second
  float maxCount;       // copy slots used: those below it
  float maxAlpha;       // a new copy's alpha
  float trailsOnFrame;  // copies placed per emission
  float colorR, colorG, colorB;
};
static_assert(sizeof(TrailData) == 32);

}  // namespace trail
