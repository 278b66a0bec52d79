#pragma once

#include <cstdint>

#include "app/gprj/hdl_map_init.h"
#include "app/ornp/hdl_timer.h"
#include "core/cstl/singleton.h"
#include "scene/records/obj_importer.h"
#include "input/vdm/vibra_action_data.h"

namespace vdm {

inline constexpr std::uint32_t kVibraOrder = 500;

// The level's vibration actions, by number, as the scene brought them.
class GameVibraSystem : public cstl::Singleton<GameVibraSystem>,
                        public sei::HDL_IMPORT<DescrVibraActionData>,
                        public ornp::HDL_TIMER,
                        public gprj::HDL_MAP_INIT {
 public:
  GameVibraSystem();
  ~GameVibraSystem() override;

  // Stores the record under its number, replacing an earlier one; numbers
  // outside 0 to 7 are refused.
  bool OnDataImport(VibraActionData* record, void** out) override;
  void OnRelease(VibraActionData* record) override;
  void OnLevelUnload() override;
  // Clears every action's PatternActive.
  void OnTimer(float step) override;

  // Null when absent, or when it plays once at a time and plays now.
  VibraActionData* getAction(std::int32_t n) const;

 private:
  VibraActionData* actions_[kVibraActions] = {};
};

}  // namespace vdm
