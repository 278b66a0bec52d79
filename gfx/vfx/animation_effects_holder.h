#pragma once

#include <cstdint>
#include <memory>

#include "gfx/vfx/effects_holder.h"

namespace anim {
class FiredEvents;
class Network;
class Pose;
}  // namespace anim

namespace vfx {

struct EffectsHolderAnimationData;

// Plays a group's animation through its states in order and carries the
// group's effects on the animated nodes as children.
class AnimationEffectsHolder : public EffectsHolder {
 public:
  static constexpr std::uint32_t kPoseBufferBytes = 131072;
  // The events a clip raises in one evaluation: its end.
  static constexpr std::uint32_t kFiredEvents = 10;

  explicit AnimationEffectsHolder(const EffectsHolderData* record);
  ~AnimationEffectsHolder() override;

  void play(float duration) override;
  void onLifetimeEnd() override;
  void resume() override;
  void start(part::ParticleSystemManager* manager, bool controlFlag) override;
  void attach(gfx::SceneNode* parent, const math::Vector4* position) override;
  void kill() override;
  void release() override;
  void update(float step) override;
  void playWithRate(float rate, float duration) override;
  bool uses(const EffectsHolderData* record) const override;

  const EffectsHolderAnimationData* animationData = nullptr;
  const EffectsHolderData* animationRecord = nullptr;  // whose image holds animationData
  std::unique_ptr<anim::Network> network;
  std::unique_ptr<std::byte[]> poseBuffer;
  std::uint32_t poseBufferSize = 0;
  std::unique_ptr<anim::Pose> pose;
  std::unique_ptr<anim::FiredEvents> fired;
  EffectsHolderList children;

 private:
  bool buildNetwork(bool loop);
};

}  // namespace vfx
