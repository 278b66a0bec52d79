/*
 * Holds an emitter's own parameter values in a singly linked list, searched from the head by
 * parameter address. set keeps one node per parameter, so the first match is the only one.
 */
#include "sound/engine/emitter_parameters.h"

#include "sound/engine/game_parameter.h"
#include "sound/pool_allocator.h"

namespace sound::engine {

namespace {
using ValueNodes = PoolAllocator<12, 4>;
}

bool EmitterParameters::set(GameParameter* parameter, float value) {
  for (EmitterParameterValue* e = head_; e; e = e->next) {
    if (e->parameter == parameter) {
      // A known parameter is updated in place, which needs no node and so cannot fail.
      e->value = parameter->clamp(value);
      return true;
    }
  }
  EmitterParameterValue* e = ValueNodes::create<EmitterParameterValue>();
  if (!e) return false;
  e->parameter = parameter;
  e->value = parameter->clamp(value);
  if (tail_)
    tail_->next = e;
  else
    head_ = e;
  tail_ = e;
  return true;
}

float EmitterParameters::lookup(const GameParameter* parameter) const {
  for (const EmitterParameterValue* e = head_; e; e = e->next)
    if (e->parameter == parameter) return e->value;
  // Without an entry the emitter follows the shared value.
  return parameter->value;
}

void EmitterParameters::clear() {
  for (EmitterParameterValue* e = head_; e;) {
    // Read before the node that holds it is destroyed.
    EmitterParameterValue* next = e->next;
    ValueNodes::destroy(e);
    e = next;
  }
  head_ = tail_ = nullptr;
}

}  // namespace sound::engine
