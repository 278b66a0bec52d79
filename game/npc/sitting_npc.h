#pragma once

#include <cstdint>

#include "game/environment/environment.h"
#include "game/environment/environment_object.h"
#include "game/npc/npc_records.h"

namespace game::npc {

// A person on a chair of its own who jumps up in fright while any car is
// near and sits down again once they are gone.
class SittingNPC : public EnvironmentObject {
 public:
  enum State : std::int32_t { kCalm = 0, kStartled = 1, kScared = 2, kCalming = 3 };

  SittingNPC(const PeopleEIData* record, const EnvironmentEntry* entry);
  // The chair goes first, unless the environment has already removed it.
  ~SittingNPC() override;

  // The person at the point, the chair beside it with the same arguments.
  void placeFacing(const math::Vector4& point, const math::Vector4& facing) override;
  void setTransform(const math::Matrix44& matrix) override;
  // Its fright, every frame after the physics step.
  void postPhysics(float dt) override;
  bool isNpc() const override { return true; }

  State state() const { return state_; }
  const PeopleEIData* record() const { return record_; }
  // Null once the environment no longer lists it.
  EnvironmentObject* chair() const;

 private:
  bool carNear() const;

  const PeopleEIData* record_;
  State state_ = kCalm;
  // A handle, not a pointer: the chair may go with its kind's section first.
  EnvironmentHandle chair_;
};

}  // namespace game::npc
