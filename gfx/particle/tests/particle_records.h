#pragma once

#include <memory>
#include <vector>

#include "gfx/particle/anim_directional_params.h"

// Native parameter records with the curves and frames they point at, for
// tests and benchmarks: built here, written by the image writer or used as they are.
namespace parttest {

struct Curve {
  explicit Curve(std::vector<float> samples) : values(std::move(samples)) {
    spline.count = static_cast<std::uint32_t>(values.size());
    spline.values = values.empty() ? nullptr : values.data();
  }
  std::vector<float> values;
  math::spline::UniformSpline spline;
};

struct Record {
  // Every life curve of `samples` samples at 1 (sample i of the size curve is
  // i + 1), emission rate and speed constant 1, one atlas frame of 8 x 8.
  explicit Record(std::size_t samples = 2) {
    for (int c = 0; c < 8; ++c) {
      std::vector<float> v(samples, 1.0f);
      if (c == 6)
        for (std::size_t i = 0; i < samples; ++i) v[i] = static_cast<float>(i + 1);
      curves.push_back(std::make_unique<Curve>(v));
    }
    frames.push_back({0, 0, 8, 8, 0, 0, 0, 0});
    link();
  }
  Record(const Record&) = delete;
  Record& operator=(const Record&) = delete;
  ~Record() { params.freeCurveTable(); }

  // Points the record at its curves and frames (after they change).
  void link() {
    math::spline::UniformSpline** slots[] = {&params.emissionRateCurve, &params.speedCurve, &params.alphaCurve,
                                             &params.redCurve,          &params.greenCurve, &params.blueCurve,
                                             &params.sizeCurve,         &params.accelerationCurve};
    for (std::size_t c = 0; c < 8; ++c) *slots[c] = curves[c] ? &curves[c]->spline : nullptr;
    params.atlasFrames = frames.empty() ? nullptr : frames.data();
  }
  void setCurve(std::size_t c, std::vector<float> samples) {
    curves[c] = std::make_unique<Curve>(std::move(samples));
    link();
  }
  enum { kRate, kSpeed, kAlpha, kRed, kGreen, kBlue, kSize, kAcceleration };

  part::AnimDirectionalParams params;
  std::vector<std::unique_ptr<Curve>> curves;
  std::vector<part::AnimDirectionalParticleFrame> frames;
};

}  // namespace parttest
