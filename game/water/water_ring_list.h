#pragma once

#include <cstdint>

#include "core/cstl/bidirectional_list.h"
#include "core/cstl/singleton.h"
#include "game/ports/water.h"

namespace game {

class WaterRing;

// The live water rings, made where props splash and by the cars; it is the
// game's water while it exists. The list only points at its rings, in nodes
// from the system default pool: the level's update deletes the finished ones
// (WaterRing::purgeFinished) and its reset the rest (WaterRing::releaseAll).
// Its destruction frees the nodes alone: a ring still listed is a prop of
// the environment, which deletes its objects itself.
class WaterRingList final : public cstl::Singleton<WaterRingList>, public ports::Water {
 public:
  WaterRingList();
  ~WaterRingList();
  WaterRingList(const WaterRingList&) = delete;
  WaterRingList& operator=(const WaterRingList&) = delete;

  // Takes a new ring; false, the ring not listed, when the pool has no room for its node.
  bool add(WaterRing* ring);
  // A new ring of the kind at the position, listed; one that cannot be listed is deleted again.
  void addRing(const EnvironmentEntry& kind, const math::Vector4& position) override;
  void updateRings() override;
  void clearRings() override;

  cstl::BidirectionalList<WaterRing*>& rings() { return rings_; }
  std::uint32_t count() const { return rings_.count(); }
  // The ring at the position in the list; null past its end.
  WaterRing* at(std::uint32_t index) const;

 private:
  cstl::BidirectionalList<WaterRing*> rings_;
};

}  // namespace game
