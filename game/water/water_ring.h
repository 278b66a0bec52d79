#pragma once

#include <cstdint>

#include "game/environment/environment_object.h"

namespace game {

// The ring that spreads where something touched the water: a prop kind
// whose clip "Ring" plays once; "EndRing" at its end finishes it.
class WaterRing : public EnvironmentObject {
 public:
  static constexpr const char* kState = "ring";
  static constexpr const char* kClip = "Ring";
  static constexpr const char* kEndEvent = "EndRing";

  // At the position, unturned and in the world; its node joins the node
  // lists when they exist.
  WaterRing(const math::Vector4& position, const EnvironmentEntry* entry);

  // The list's finished rings are deleted (every frame); nothing without the list.
  static void purgeFinished();
  // Every listed ring is deleted (at the level's reset).
  static void releaseAll();

  // A kind without the clip would never end: it finishes at once.
  void update(float dt) override;
  void onAnimationEvents(const anim::FiredEvents& events) override;

  bool finished() const { return finished_ != 0; }

 private:
  void playRingOnce(const anim::Clip& clip);
  void registerNode(const math::Vector4& position);

  bool hasClip_ = false;
  std::uint8_t finished_ = 0;
};

}  // namespace game
