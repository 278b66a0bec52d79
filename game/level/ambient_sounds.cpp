/*
 * Finds the level's ambient sound holders by name on the props and keeps their sound parameters up
 * to date. The first update with a filled environment does the search; later ones reuse the list
 * until clear() empties it. Each update then sets every holder's distance to its nearest listener
 * and counts down to the next ship's horn.
 */
#include "game/level/ambient_sounds.h"

#include <cmath>
#include <limits>

#include "game/environment/environment.h"
#include "game/environment/environment_object.h"
#include "game/environment/scene_instance.h"
#include "gfx/vfx/sound_effects_holder.h"
#include "math/random/random.h"

namespace game {

namespace {

constexpr const char* kAmbientNames[] = {
    "ambient_beach",    "ambient_dock",     "ambient_common",   "ambient_stroika",  "ambient_cafe_1",
    "ambient_cafe_2",   "ambient_cafe_3",   "ambient_cafe_4",   "ambient_waves1",   "ambient_waves2",
    "ambient_waves3",   "ambient_waves4",   "ambient_waves5",   "tunnel_ambient_1", "tunnel_ambient_2",
    "tunnel_ambient_3", "tunnel_ambient_4"};
constexpr const char* kHelicopter = "play_ambient_helicopter";
constexpr const char* kShip = "play_ambient_ship";

// The holders of the name on the first prop that takes them.
vfx::EffectsHolder* createOnFirstObject(Environment& environment, const char* name, vfx::EffectsHolderResults& into) {
  vfx::EffectsHolderManager& effects = *vfx::EffectsHolderManager::get();
  for (std::uint32_t i = 0; i < environment.count(); ++i) {
    gfx::SceneInstance* instance = environment.at(i)->instance();
    if (!instance || !instance->index) continue;
    if (vfx::EffectsHolder* first = effects.createEffectsByName(instance->index, name, false, &into)) return first;
  }
  return nullptr;
}

math::Vector4 holderPosition(const vfx::EffectsHolder* holder) {
  // A holder of another type gives no position and counts as standing at the origin.
  if (auto* sound = dynamic_cast<const vfx::SoundEffectsHolder*>(holder)) return sound->position;
  return {0, 0, 0, 0};
}

}  // namespace

float shipHornInterval(math::Random* random) {
  // The factor is 20 / 2^32: a generator value of 2^31 gives 10 + 10 = 20 seconds.
  return static_cast<float>(math::Random::next(random)) * 4.656612873e-9f + 10.0f;
}

void AmbientSounds::clear() {
  holders_.clear();
  shipHorn_ = nullptr;
  shipHornTimer_ = 0;
}

void AmbientSounds::search(Environment& environment) {
  for (const char* name : kAmbientNames) createOnFirstObject(environment, name, holders_);
  // Resumed before the helicopter and the ship join the list, so those two are not resumed here.
  for (vfx::EffectsHolder* holder : holders_) holder->resume();
  createOnFirstObject(environment, kHelicopter, holders_);
  shipHorn_ = createOnFirstObject(environment, kShip, holders_);
}

void AmbientSounds::update(Environment* environment, const math::Vector4* listeners, std::uint32_t listenerCount,
                           float step) {
  if (!environment || environment->count() == 0 || !vfx::EffectsHolderManager::exists()) return;
  // The list also stays empty when no prop takes a name; the search then runs again on the next
  // update.
  if (holders_.empty()) search(*environment);
  for (vfx::EffectsHolder* holder : holders_) {
    math::Vector4 at = holderPosition(holder);
    // Squared distances are compared and one root is taken at the end. Without listeners the
    // largest float stands, which reads as very far away.
    float nearest = std::numeric_limits<float>::max();
    for (std::uint32_t i = 0; i < listenerCount; ++i) {
      float dx = at.x - listeners[i].x, dy = at.y - listeners[i].y, dz = at.z - listeners[i].z;
      nearest = std::fmin(nearest, dx * dx + dy * dy + dz * dz);
    }
    holder->setSoundParameter(kDistanceParameter, std::sqrt(nearest));
  }
  if (!shipHorn_) return;
  // The timer starts at 0, so the first horn sounds in the update that finds the ship.
  shipHornTimer_ -= step;
  if (shipHornTimer_ > 0) return;
  shipHorn_->postSoundEvent(kHornEvent);
  shipHornTimer_ = shipHornInterval(math::Random::global());
}

}  // namespace game
