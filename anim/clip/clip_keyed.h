#pragma once

#include <cstdint>

#include "anim/clip/clip.h"

// Clips sampled from key curves (kind 1). The data of the game carries none;
// these records hold exactly what the keyed sampler reads, so that tools and
// tests can make such clips.
namespace anim {

struct KeyCurve {
  static constexpr const char* kRttiName = "anim::KeyCurve";

  enum Behaviour : std::uint32_t { kHold = 0, kExtrapolate = 1, kCycle = 2 };

  struct VectorKey {
    static constexpr const char* kRttiName = "anim::KeyCurve::VectorKey";
    template <typename F>
    static void fields(F& f) {
      f(&VectorKey::time, &VectorKey::unused, &VectorKey::value);
    }
    float time = 0;
    float unused[3] = {};
    float value[4] = {};  // a rotation scalar part first
  };
  struct ScalarKey {
    static constexpr const char* kRttiName = "anim::KeyCurve::ScalarKey";
    template <typename F>
    static void fields(F& f) {
      f(&ScalarKey::time, &ScalarKey::value);
    }
    float time = 0;
    float value = 0;
  };
  // A curve's keys in ascending time: vector keys for bone and root curves,
  // scalar keys for channel curves.
  struct Keys {
    static constexpr const char* kRttiName = "anim::KeyCurve::Keys";
    template <typename F>
    static void fields(F& f) {
      f(&Keys::count, datacompile::counted(&Keys::vectors, &Keys::count),
        datacompile::counted(&Keys::scalars, &Keys::count));
    }
    std::uint32_t count = 0;
    VectorKey* vectors = nullptr;
    ScalarKey* scalars = nullptr;
  };

  template <typename F>
  static void fields(F& f) {
    f(&KeyCurve::keys, &KeyCurve::before, &KeyCurve::after);
  }

  Keys* keys = nullptr;
  std::uint32_t before = kHold;  // below the first key
  std::uint32_t after = kHold;   // above the last key
};

class ClipKeyed : public Clip {
 public:
  static constexpr const char* kRttiName = "anim::ClipKeyed";

  struct BoneCurves {
    static constexpr const char* kRttiName = "anim::ClipKeyed::BoneCurves";
    template <typename F>
    static void fields(F& f) {
      f(&BoneCurves::translation, &BoneCurves::rotation, &BoneCurves::scale);
    }
    KeyCurve* translation = nullptr;
    KeyCurve* rotation = nullptr;
    KeyCurve* scale = nullptr;
  };
  struct ChannelCurve {
    static constexpr const char* kRttiName = "anim::ClipKeyed::ChannelCurve";
    template <typename F>
    static void fields(F& f) {
      f(&ChannelCurve::unused, &ChannelCurve::curve);
    }
    std::uint32_t unused = 0;
    KeyCurve* curve = nullptr;
  };

  template <typename F>
  static void fields(F& f) {
    f(datacompile::base<Clip>, datacompile::counted(&ClipKeyed::boneCurves, boneCountField()),
      datacompile::counted(&ClipKeyed::channelCurves, channelCountField()), &ClipKeyed::rootCurve);
  }

  // The caller owns the curves and keeps them alive as long as the clip.
  ClipKeyed(float duration, std::uint32_t boneCount, std::uint32_t channelCount, std::int32_t rootIndex,
            BoneCurves* boneCurves, ChannelCurve* channelCurves, KeyCurve* rootCurve)
      : Clip(kClipKeyed, duration, boneCount, channelCount, rootIndex),
        boneCurves(boneCurves),
        channelCurves(channelCurves),
        rootCurve(rootCurve) {}
  explicit ClipKeyed(const datacompile::FieldVisitor& v) : Clip(v) {}

  BoneCurves* boneCurves = nullptr;
  ChannelCurve* channelCurves = nullptr;
  KeyCurve* rootCurve = nullptr;

 private:
  static constexpr std::uint32_t ClipKeyed::*boneCountField() { return &ClipKeyed::boneCount; }
  static constexpr std::uint32_t ClipKeyed::*channelCountField() { return &ClipKeyed::channelCount; }
};

}  // namespace anim
