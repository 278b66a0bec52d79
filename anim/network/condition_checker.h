#pragma once

#include <cstdint>

#include "core/cstl/ref_object.h"
#include "datacompile/cstl/compiled_cstl.h"
#include "datacompile/image/field_visitor.h"
#include "datacompile/type/describe.h"

namespace anim {

class StateMachineNode;
class Transition;

// Decides whether a transition with a condition name may fire. Counted: every
// machine (and every list checker) that holds one keeps a reference, and the
// last release deletes it.
class TransitionConditionChecker : public cstl::RefObject {
 public:
  static constexpr const char* kRttiName = "anim::TransitionConditionChecker";
  template <typename F>
  static void fields(F& f) {
    f(datacompile::base<cstl::RefObject>);
  }
  // A loaded checker belongs to its image: the image holds a reference of
  // its own, so the copies that share it never delete it.
  static constexpr unsigned kPassBit = 0;
  static void pass(TransitionConditionChecker* checker) { checker->addRef(); }

  TransitionConditionChecker() = default;
  explicit TransitionConditionChecker(const datacompile::FieldVisitor& v) : cstl::RefObject(v) {}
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
  template <typename F>
  static void fields(F& f) {
    f(datacompile::base<TransitionConditionChecker>);
  }
  ParameterTransitionConditionChecker() = default;
  explicit ParameterTransitionConditionChecker(const datacompile::FieldVisitor& v) : TransitionConditionChecker(v) {}
  std::uint32_t typeName() const override;
  bool check(const StateMachineNode& machine, const Transition& transition) const override;
};

// Up to eight checkers asked in order: all must allow, or any may.
class ListConditionChecker : public TransitionConditionChecker {
 public:
  static constexpr const char* kRttiName = "anim::ListConditionChecker";
  static constexpr std::uint32_t kCapacity = 8;
  enum Mode : std::uint32_t { kAll = 0, kAny = 1 };

  // The checkers and their count, which stored data keeps within the slots.
  struct Slots {
    static constexpr const char* kRttiName = "anim::ListConditionChecker::Slots";
    template <typename F>
    static void fields(F& f) {
      f(&Slots::items, &Slots::count);
    }
    static bool check(const Slots& s);
    TransitionConditionChecker* items[kCapacity] = {};
    std::uint32_t count = 0;
  };
  template <typename F>
  static void fields(F& f) {
    f(datacompile::base<TransitionConditionChecker>, &ListConditionChecker::slots_, &ListConditionChecker::mode_);
  }

  explicit ListConditionChecker(std::uint32_t mode) : mode_(mode) {}
  explicit ListConditionChecker(const datacompile::FieldVisitor& v) : TransitionConditionChecker(v) {}
  ~ListConditionChecker() override;

  std::uint32_t typeName() const override;
  bool check(const StateMachineNode& machine, const Transition& transition) const override;
  // A ninth checker is ignored.
  void add(TransitionConditionChecker* checker);
  // The last checker takes the removed one's place.
  void remove(TransitionConditionChecker* checker);
  std::uint32_t count() const { return slots_.count; }

 private:
  Slots slots_;
  std::uint32_t mode_ = kAll;
};

}  // namespace anim
