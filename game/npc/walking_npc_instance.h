#pragma once

#include "game/npc/base_walking_npc_instance.h"

namespace game::npc {

// A walking kind over its parameter record, which stays in the level's
// scene while the kind lives; the record's radius is the character's.
template <typename Record>
class WalkingNPCInstance : public BaseWalkingNPCInstance {
 public:
  WalkingNPCInstance(const EnvironmentEntry* entry, const Record* record, bool shared, bool registerAnimation)
      : BaseWalkingNPCInstance(entry, shared, registerAnimation), record_(record) {}

  float radius() const override { return record_->radius; }
  const Record* record() const { return record_; }

 protected:
  const Record* record_;
};

}  // namespace game::npc
