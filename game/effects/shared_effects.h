#pragma once

#include <cstdint>

#include "app/gprj/hdl_map_init.h"

namespace game::effects {

// The effects the race levels' cars share (their dust on each ground and
// their trail), a scene of the common data: asked of the common data loader
// once a race map is in, so the cars find them from their first frame, and
// given back with the map. The effect holders forget every record when a map
// unloads, so each race loads the scene again. Menus drive no cars and ask
// for nothing. Main thread only.
class SharedEffects final : public gprj::HDL_MAP_INIT {
 public:
  // Before the level's (700), whose first tick and script then find them.
  static constexpr std::uint32_t kMapInitOrder = 699;
  static constexpr const char* kSceneName = "/common/effects.sbf";

  SharedEffects() : HDL_MAP_INIT(kMapInitOrder) {}
  // Always true: a race runs without its dust, reported.
  bool OnMapLoaded(const char* path) override;
  // Every common file goes, as at the end of a race, and the level with it.
  void OnUnloadMap() override;
  // This race asked for the scene and has it.
  bool holds() const { return holds_; }

 private:
  bool holds_ = false;
};

// The map's handler, joined with the level's effects and gone with them;
// null outside.
void startSharedEffects();
void stopSharedEffects();
SharedEffects* sharedEffects();

}  // namespace game::effects
