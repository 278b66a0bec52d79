#pragma once

#include "app/ornp/hdl_end_frame.h"
#include "core/cstl/singleton.h"
#include "core/stats/stat_manager.h"

namespace stats {

// Draws the display through the default font as a character grid over the
// frame, the cells scaled so that the grid fits the display. False, with
// nothing drawn, when the font library has no default font.
bool drawTextMode(const StatManager& manager);

// Draws the statistics display at the end of every frame while it is visible.
class StatDisplay : public cstl::Singleton<StatDisplay>, public ornp::HDL_END_FRAME {
 public:
  StatDisplay();
  ~StatDisplay() override;
  void OnEndFrame() override;
};

}  // namespace stats
