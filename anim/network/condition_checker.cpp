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
  if (!name || !owner || !owner->parameters()) return true;
  const ParameterHolder<unsigned int>* holder = owner->parameters()->unsignedInts();
  unsigned int value = 0;
  if (!holder || !holder->get(name, value)) return true;
  return value != 0;
}

ListConditionChecker::~ListConditionChecker() {
  for (std::uint32_t i = 0; i < count_; ++i) checkers_[i]->release();
}

bool ListConditionChecker::check(const StateMachineNode& machine, const Transition& transition) const {
  switch (mode_) {
    case kAll:
      for (std::uint32_t i = 0; i < count_; ++i)
        if (!checkers_[i]->check(machine, transition)) return false;
      return true;
    case kAny:
      for (std::uint32_t i = 0; i < count_; ++i)
        if (checkers_[i]->check(machine, transition)) return true;
      return false;
    default:
      return false;
  }
}

void ListConditionChecker::add(TransitionConditionChecker* checker) {
  if (!checker || count_ >= kCapacity) return;
  checker->addRef();
  checkers_[count_++] = checker;
}

void ListConditionChecker::remove(TransitionConditionChecker* checker) {
  for (std::uint32_t i = 0; i < count_; ++i) {
    if (checkers_[i] != checker) continue;
    checkers_[i] = checkers_[--count_];
    checkers_[count_] = nullptr;
    checker->release();
    return;
  }
}

}  // namespace anim
