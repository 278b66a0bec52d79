#pragma once

#include <cstdint>
#include <vector>

#include "game/environment/environment_object.h"
#include "game/ports/water.h"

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

// The level's rings: made where props splash and by the cars, gone once
// finished (within a tick) and all at the level's reset.
class WaterRings : public ports::Water {
 public:
  WaterRings() = default;
  ~WaterRings();
  WaterRings(const WaterRings&) = delete;
  WaterRings& operator=(const WaterRings&) = delete;

  void addRing(const EnvironmentEntry& kind, const math::Vector4& position) override;
  // Deletes the finished rings.
  void updateRings() override;
  // Deletes every ring.
  void clearRings() override;

  std::size_t count() const { return rings_.size(); }
  WaterRing* ring(std::size_t i) const { return rings_[i]; }

 private:
  std::vector<WaterRing*> rings_;
};

}  // namespace game
