/*
 * Chooses and posts the collision sounds of two touching bodies. The contact callback moves the
 * emitter to the first body, then asks for the events of the pair: each body's game type is read
 * from its physics properties, slow bodies are dropped and the type is looked up in a fixed table.
 * The choice is made without touching the emitter, so it can be queried on its own.
 */
#include "game/environment/sound_collision_listener.h"

#include "game/physics/body_properties.h"
#include "platform/physics/rigid_body.h"
#include "sound/emitter_handle.h"

namespace game {

namespace pp = platform::physics;

namespace {

struct TypeSound {
  std::int32_t type;
  const char* event;
};

constexpr TypeSound kSounds[] = {
    {10, "play_collision_cone"},         {11, "play_collision_barrel"},
    {12, "play_collision_ball"},         {13, "play_collision_dummy"},
    {14, "play_collision_stone"},        {15, "play_collision_wood"},
    {18, "play_collision_cola"},         {20, "play_collision_neon_barrier"},
    {21, "play_collision_carton_box"},   {22, "play_collision_metal_fence"},
    {23, "play_collision_metal_barell"}, {24, "play_collision_surfboard"},
    {25, "play_collision_metal"},        {26, "play_collision_plastic_border"},
    {28, "play_collision_leg"},          {29, "play_collision_stolb"},
};

// Faster than 1 m/s.
constexpr float kSilentSpeedSquared = 1.0f;

}  // namespace

const char* SoundCollisionListener::soundOfType(std::int32_t type) {
  for (const TypeSound& s : kSounds)
    if (s.type == type) return s.event;
  return nullptr;
}

bool SoundCollisionListener::gameTypeOf(const pp::RigidBody& body, std::int32_t* type) {
  // Computed once, on the first call.
  static const std::uint32_t kKey = physics::propertyKey("velValueEditor_objectHasValue_ObjectGameType");
  std::uint64_t value = 0;
  if (!body.findProperty(kKey, &value)) return false;
  *type = static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
  return true;
}

const char* SoundCollisionListener::soundOf(const pp::RigidBody& body) {
  std::int32_t type = 0;
  if (!gameTypeOf(body, &type)) return nullptr;
  pp::Vector4 v = body.linearVelocity();
  // Squares are compared to spare the root: 0.9 m/s gives 0.81 and is silent, 5 m/s gives 25 and
  // sounds. Exactly 1 is silent, and the negated test also silences a speed that is not a number.
  if (!(v.x * v.x + v.y * v.y + v.z * v.z > kSilentSpeedSquared)) return nullptr;
  return soundOfType(type);
}

int SoundCollisionListener::soundsFor(const pp::ContactEvent& event, const char* out[2]) const {
  if (!enabled_ || !event.bodies[0]) return 0;
  int n = 0;
  for (const pp::RigidBody* body : event.bodies)
    if (body)
      if (const char* sound = soundOf(*body)) out[n++] = sound;
  return n;
}

void SoundCollisionListener::contactProcessCallback(const pp::ContactEvent& event) {
  const pp::RigidBody* first = event.bodies[0];
  if (!enabled_ || !first) return;
  pp::Vector4 at = first->centreOfMassInWorld();
  const float position[4] = {at.x, at.y, at.z, 0};
  const float still[4] = {0, 0, 0, 0};
  // Placed before the events are posted, so that they start at the new position; it moves even
  // when neither body has a sound.
  emitter_->setPosition(position, still);
  const char* sounds[2];
  int n = soundsFor(event, sounds);
  for (int i = 0; i < n; ++i) emitter_->postEvent(sounds[i]);
}

}  // namespace game
