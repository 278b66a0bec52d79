/*
 * Holds the live props, passes each step of the level on to them in creation order, and gives out
 * handles that go stale when a prop is removed. add and remove keep the object list, the handle
 * slots and the scene graph in step. When a piece breaks off, it raises the game event for the car
 * involved, then looks up the prop's type for an effect and a sound.
 */
#include "game/environment/environment.h"

#include <algorithm>

#include "game/environment/environment_object.h"
#include "game/environment/scene_instance.h"
#include "game/environment/sound_collision_listener.h"
#include "game/ports/vehicles.h"
#include "app/orn/game_event_manager.h"
#include "gfx/vfx/effects_holder_manager.h"
#include "platform/physics/rigid_body.h"

namespace game {

Environment::Environment() = default;

// The loop ends only because deleting an object also takes it out of objects_.
Environment::~Environment() {
  while (!objects_.empty()) delete objects_.back();
  releaseEmitters();
}

void Environment::add(EnvironmentObject* object) {
  objects_.push_back(object);
  std::uint32_t slot;
  if (!freeSlots_.empty()) {
    // The slot freed last is reused first, with the generation that remove has already raised.
    slot = freeSlots_.back();
    freeSlots_.pop_back();
  } else {
    slot = static_cast<std::uint32_t>(slots_.size());
    slots_.push_back({});
  }
  slots_[slot].object = object;
  gfx::SceneInstance* instance = object->instance();
  // setSceneRoot only stores its pointer, so a prop added before the root is set is not attached
  // later.
  if (sceneRoot_ && instance && instance->root) instance->root->attachTo(sceneRoot_, true);
}

void Environment::remove(EnvironmentObject* object) {
  auto at = std::find(objects_.begin(), objects_.end(), object);
  if (at == objects_.end()) return;
  objects_.erase(at);
  for (std::uint32_t s = 0; s < slots_.size(); ++s) {
    if (slots_[s].object != object) continue;
    slots_[s].object = nullptr;
    // Makes old handles stale. A handle {3, 1} no longer matches once slot 3 is at generation 2,
    // even after a new object has moved in.
    ++slots_[s].generation;
    freeSlots_.push_back(s);
    break;
  }
  gfx::SceneInstance* instance = object->instance();
  // A root that has since been hung under another node is left there.
  if (sceneRoot_ && instance && instance->root && instance->root->parent == sceneRoot_) instance->root->detach();
}

void Environment::destroyObjectsOf(const void* entry) {
  // Destruction takes each object out of the list, and may take others
  // with it (a sitting person its chair): look again after each one.
  for (;;) {
    auto at = std::find_if(objects_.begin(), objects_.end(), [&](EnvironmentObject* o) { return o->entry() == entry; });
    if (at == objects_.end()) return;
    delete *at;
  }
}

// A prop must not be added or removed during this or the following passes: they walk objects_ by
// iterators, which push_back or erase would invalidate.
void Environment::postPhysics(float dt) {
  for (EnvironmentObject* o : objects_) o->postPhysics(dt);
}
void Environment::update(float dt) {
  for (EnvironmentObject* o : objects_) o->update(dt);
}
void Environment::resetAnimation() {
  for (EnvironmentObject* o : objects_) o->resetAnimation();
}
void Environment::prePhysicsSubStep(float dt) {
  for (EnvironmentObject* o : objects_) o->prePhysicsSubStep(dt);
}
void Environment::physicsSubStep(float dt) {
  for (EnvironmentObject* o : objects_) o->physicsSubStep(dt);
}
void Environment::render(const EnvironmentBuckets& buckets, const gfx::Camera& camera,
                         const math::Vector4& cameraPosition, float dt) {
  for (EnvironmentObject* o : objects_) o->render(buckets, camera, cameraPosition, dt);
}
void Environment::collectNearCamera(NodeFadeRegistry& registry) {
  for (EnvironmentObject* o : objects_) o->collectNearCamera(registry);
}

namespace {

// What a broken piece sounds like, and the effect it shows at its node.
struct BreakReaction {
  std::int32_t type;
  // Null for a type that has only a sound.
  const char* effect;
  const char* sound;
};

constexpr BreakReaction kBreakReactions[] = {
    {16, "arbuz_hit", "play_collision_vegetable"}, {17, nullptr, "play_collision_ceramic"},
    {19, "Shepki_glass", "play_collision_glass"},  {33, nullptr, "play_collision_wood_wall"},
    {34, nullptr, "play_collision_wood_box"},
};

}  // namespace

void Environment::onPartBrokenOff(BreakablePart& part) {
  std::int32_t type = 0;
  // type means something only when typed is true; an untyped prop raises no event and makes no
  // sound.
  bool typed = part.sourceBody && SoundCollisionListener::gameTypeOf(*part.sourceBody, &type);
  ports::Vehicles* vehicles = ports::vehicles();
  Vehicle* vehicle = vehicles && part.collider ? vehicles->findVehicleByChassis(part.collider) : nullptr;
  if (vehicle && typed)
    if (orn::GameEventManager* events = orn::GameEventManager::get()) {
      if (vehicles->isLocalPlayer(vehicle))
        events->onPlayerBrokeObject(vehicle, type, 0.0f);
      else
        events->onAiBrokeObject(0.0f, type, 0.0f);
    }
  sound::EmitterHandle& emitter = breakEmitter();
  if (part.newBody) {
    platform::physics::Vector4 p = part.newBody->position();
    const float at[4] = {p.x, p.y, p.z, 0};
    const float still[4] = {0, 0, 0, 0};
    emitter.setPosition(at, still);
  }
  if (!typed) return;
  for (const BreakReaction& r : kBreakReactions) {
    if (r.type != type) continue;
    if (r.effect)
      if (vfx::EffectsHolderManager* effects = vfx::EffectsHolderManager::get())
        effects->createEffectByName(part.node, nullptr, r.effect, false);
    emitter.postEvent(r.sound);
    // Only a piece that sounded uses up a turn; a type absent from the table leaves the index
    // alone. After index 19 comes 0, so the 21st sound moves and reuses the first emitter.
    advanceBreakEmitter();
    return;
  }
}

void Environment::releaseEmitters() {
  for (sound::EmitterHandle& e : emitters_) e.release();
  nextEmitter_ = 0;
}

EnvironmentHandle Environment::handleOf(const EnvironmentObject* object) const {
  // Free slots hold a null object, so a search for null would return the handle of an empty slot.
  if (!object) return {};
  for (std::uint32_t s = 0; s < slots_.size(); ++s)
    if (slots_[s].object == object) return {s, slots_[s].generation};
  return {};
}

EnvironmentObject* Environment::find(EnvironmentHandle handle) const {
  // Slots start at generation 1, so a default handle with generation 0 matches none of them.
  if (handle.generation == 0 || handle.slot >= slots_.size()) return nullptr;
  const Slot& s = slots_[handle.slot];
  return s.generation == handle.generation ? s.object : nullptr;
}

}  // namespace game
