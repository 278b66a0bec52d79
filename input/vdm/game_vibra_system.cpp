/*
 * Keeps pointers to the imported action records in a table by number and hands them out for
 * playing. Each timer tick clears PatternActive, and slots still playing set it again, which is
 * how getAction knows an AddOnce action is busy.
 */
#include "input/vdm/game_vibra_system.h"

#include "core/vel/trace.h"

namespace vdm {

GameVibraSystem::GameVibraSystem() : ornp::HDL_TIMER(kVibraOrder, ornp::getTimerCollection()), gprj::HDL_MAP_INIT(kVibraOrder) {}

GameVibraSystem::~GameVibraSystem() = default;

bool GameVibraSystem::OnDataImport(VibraActionData* record, void**) {
  if (!record || record->Action < 0 || record->Action >= kVibraActions) {
    vel::tracef(">VibraActionData: action %d outside 0-7", record ? record->Action : -1);
    return false;
  }
  actions_[record->Action] = record;
  return true;
}

void GameVibraSystem::OnRelease(VibraActionData* record) {
  // Matched by address, so releasing a record that was already replaced leaves its successor in
  // place.
  for (VibraActionData*& action : actions_)
    if (action == record) action = nullptr;
}

void GameVibraSystem::OnLevelUnload() {
  for (VibraActionData*& action : actions_) action = nullptr;
}

void GameVibraSystem::OnTimer(float) {
  for (VibraActionData* action : actions_)
    if (action) action->PatternActive = 0;
}

VibraActionData* GameVibraSystem::getAction(std::int32_t n) const {
  if (n < 0 || n >= kVibraActions) return nullptr;
  VibraActionData* action = actions_[n];
  if (action && action->AddOnce && action->PatternActive) return nullptr;
  return action;
}

}  // namespace vdm
