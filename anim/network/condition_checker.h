#pragma once

#include <cstdint>

#include "core/cstl/ref_object.h"

namespace anim {

class StateMachineNode;
class Transition;

// Decides whether a transition with a condition name may fire. Counted: every
// machine (and every list checker) that holds one keeps a reference, and the
// last release deletes it.
class TransitionConditionChecker : public cstl::RefObject {
 public:
  static constexpr const char* kRttiName = "anim::TransitionConditionChecker";
  virtual std::uint32_t typeName() const;
  virtual bool check(const StateMachineNode& machine, const Transition& transition) const = 0;
  virtual void attach(StateMachineNode&, Transition&) {}
  virtual void detach(StateMachineNode&, Transition&) {}
};

// Reads the unsigned parameter named by the condition in the owner network:
// allowed unless it exists and is 0.
class ParameterTransitionConditionChecker : public TransitionConditionChecker {
 public:
  static constexpr const char* kRttiName = "anim::ParameterTransitionConditionChecker";
  std::uint32_t typeName() const override;
  bool check(const StateMachineNode& machine, const Transition& transition) const override;
};

// Up to eight checkers asked in order: all must allow, or any may.
class ListConditionChecker : public TransitionConditionChecker {
 public:
  static constexpr const char* kRttiName = "anim::ListConditionChecker";
  static constexpr std::uint32_t kCapacity = 8;
  enum Mode : std::uint32_t { kAll = 0, kAny = 1 };

  explicit ListConditionChecker(std::uint32_t mode) : mode_(mode) {}
  ~ListConditionChecker() override;

  std::uint32_t typeName() const override;
  bool check(const StateMachineNode& machine, const Transition& transition) const override;
  // A ninth checker is ignored.
  void add(TransitionConditionChecker* checker);
  // The last checker takes the removed one's place.
  void remove(TransitionConditionChecker* checker);
  std::uint32_t count() const { return count_; }

 private:
  TransitionConditionChecker* checkers_[kCapacity] = {};
  std::uint32_t count_ = 0;
  std::uint32_t mode_ = kAll;
};

}  // namespace anim
