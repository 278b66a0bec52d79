/*
 * Walks a visitor through the slow-motion record, the flag first and then the floats from a table
 * of names and field addresses.
 */
#include "game/level/slo_mo_record.h"

#include "scene/records/user.h"

namespace game {

void DescrSloMoData::visit(sei::USER* user, SloMoData* r) {
  user->visitBool("forceSloMo", &r->forceSloMo);
  // The descriptor's order, which is not the record's for MinDuration and BlurAmount.
  const struct {
    const char* name;
    float* field;
  } floats[] = {{"EnterDegree", &r->EnterDegree}, {"EnterHeight", &r->EnterHeight}, {"ExitHeight", &r->ExitHeight},
                {"FadeTime", &r->FadeTime},       {"TimeCoef", &r->TimeCoef},       {"BlurAmount", &r->BlurAmount},
                {"MinDuration", &r->MinDuration}, {"a0", &r->a0},                   {"a1", &r->a1},
                {"a2", &r->a2},                   {"a3", &r->a3},                   {"b0", &r->b0},
                {"b1", &r->b1},                   {"b2", &r->b2},                   {"b3", &r->b3}};
  // The table's order is the visiting order, so moving a row changes the sequence the visitor
  // meets. It gets addresses inside the record, not copies.
  for (const auto& f : floats) user->visitFloat(f.name, f.field, -1);
}

}  // namespace game
