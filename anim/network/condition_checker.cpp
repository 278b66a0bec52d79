/*
 * Decides whether a state machine may take a named transition. One checker reads an unsigned
 * parameter of the machine's network; the other asks up to eight further checkers and combines
 * their answers. The list holds a reference to each checker from add until remove or its own
 * destruction, and its used slots stay packed at the front.
 */
#include "anim/network/condition_checker.h"

#include "anim/network/network.h"
#include "anim/network/state_machine_node.h"
#include "anim/network/transition.h"
#include "anim/node/parameters.h"
#include "datacompile/rtti/rtti_table.h"

namespace anim {

std::uint32_t TransitionConditionChecker::typeName() const { return datacompile::makeRttiDef(kRttiName); }
std::uint32_t ParameterTransitionConditionChecker::typeName() const { return datacompile::makeRttiDef(kRttiName); }
std::uint32_t ListConditionChecker::typeName() const { return datacompile::makeRttiDef(kRttiName); }

bool ParameterTransitionConditionChecker::check(const StateMachineNode& machine, const Transition& transition) const {
  const char* name = transition.conditionName();
  const Network* owner = machine.owner();
  // A missing name, owner or parameter set leaves nothing to test, so the transition is allowed.
  if (!name || !owner || !owner->parameters()) return true;
  const ParameterHolder<unsigned int>* holder = owner->parameters()->unsignedInts();
  unsigned int value = 0;
  if (!holder || !holder->get(name, value)) return true;
  return value != 0;
}

bool ListConditionChecker::Slots::check(const Slots& s) {
  // With a count of 3, slots 3 to 7 must be null; remove keeps this true by nulling the slot it
  // frees.
  if (s.count > kCapacity) return false;
  for (std::uint32_t i = s.count; i < kCapacity; ++i)
    if (s.items[i]) return false;
  return true;
}

ListConditionChecker::~ListConditionChecker() {
  for (std::uint32_t i = 0; i < slots_.count; ++i) slots_.items[i]->release();
}

bool ListConditionChecker::check(const StateMachineNode& machine, const Transition& transition) const {
  switch (mode_) {
    // An empty list allows under kAll and refuses under kAny.
    case kAll:
      for (std::uint32_t i = 0; i < slots_.count; ++i)
        if (!slots_.items[i]->check(machine, transition)) return false;
      return true;
    case kAny:
      for (std::uint32_t i = 0; i < slots_.count; ++i)
        if (slots_.items[i]->check(machine, transition)) return true;
      return false;
    default:
      return false;
  }
}

void ListConditionChecker::add(TransitionConditionChecker* checker) {
  if (!checker || slots_.count >= kCapacity) return;
  checker->addRef();
  slots_.items[slots_.count++] = checker;
}

void ListConditionChecker::remove(TransitionConditionChecker* checker) {
  for (std::uint32_t i = 0; i < slots_.count; ++i) {
    if (slots_.items[i] != checker) continue;
    // Removing A from [A, B, C] leaves [C, B], so the asking order changes. A checker added twice
    // loses one slot and one reference per call.
    slots_.items[i] = slots_.items[--slots_.count];
    slots_.items[slots_.count] = nullptr;
    checker->release();
    return;
  }
}

}  // namespace anim
