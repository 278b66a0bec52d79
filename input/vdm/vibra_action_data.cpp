/*
 * Passes each described field of a vibration record to a visitor under its name, the two flags as
 * bools; the tail is not visited.
 */
#include "input/vdm/vibra_action_data.h"

#include "scene/records/user.h"

namespace vdm {

void DescrVibraActionData::visit(sei::USER* user, VibraActionData* r) {
  user->visitInt32("Action", &r->Action, 1);
  user->visitFloat("BrakingTimeB", &r->BrakingTimeB, 1);
  user->visitFloat("AccTimeB", &r->AccTimeB, 1);
  user->visitFloat("RotateTimeB", &r->RotateTimeB, 1);
  user->visitInt32("MaxPowerB", &r->MaxPowerB, 1);
  user->visitFloat("RotateTimeS", &r->RotateTimeS, 1);
  user->visitFloat("DelayTimeS", &r->DelayTimeS, 1);
  user->visitBool("PatternActive", &r->PatternActive);
  user->visitBool("AddOnce", &r->AddOnce);
}

}  // namespace vdm
