#pragma once

#include <cstdint>

#include "platform/physics/contact_listeners.h"

namespace sound {
class EmitterHandle;
}

namespace game {

// The collision sounds of a loose prop: on every touching pair of its body,
// each of the two bodies that has a game type with a sound and moves faster
// than 1 m/s posts that sound on the prop's emitter, placed at the first
// body's centre of mass. Silent until enabled.
class SoundCollisionListener final : public platform::physics::CollisionListener {
 public:
  explicit SoundCollisionListener(sound::EmitterHandle* emitter) : emitter_(emitter) {}

  void contactProcessCallback(const platform::physics::ContactEvent& event) override;
  // The events the rule posts for the pair, in order (at most two); 0 when
  // disabled, without a first body or with nothing fast and typed.
  int soundsFor(const platform::physics::ContactEvent& event, const char* out[2]) const;
  void setEnabled(bool enabled) { enabled_ = enabled ? 1 : 0; }
  bool enabled() const { return enabled_ != 0; }

  // The collision sound of a game type; null for types that make none.
  static const char* soundOfType(std::int32_t type);
  // The body's "velValueEditor_objectHasValue_ObjectGameType"; false without one.
  static bool gameTypeOf(const platform::physics::RigidBody& body, std::int32_t* type);

 private:
  static const char* soundOf(const platform::physics::RigidBody& body);

  std::uint8_t enabled_ = 0;
  sound::EmitterHandle* emitter_;
};

}  // namespace game
