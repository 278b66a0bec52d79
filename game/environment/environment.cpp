#include "game/environment/environment.h"

#include <algorithm>

#include "game/environment/environment_object.h"
#include "game/environment/scene_instance.h"

namespace game {

Environment::Environment() = default;

Environment::~Environment() {
  while (!objects_.empty()) delete objects_.back();
  releaseEmitters();
}

void Environment::add(EnvironmentObject* object) {
  objects_.push_back(object);
  std::uint32_t slot;
  if (!freeSlots_.empty()) {
    slot = freeSlots_.back();
    freeSlots_.pop_back();
  } else {
    slot = static_cast<std::uint32_t>(slots_.size());
    slots_.push_back({});
  }
  slots_[slot].object = object;
  gfx::SceneInstance* instance = object->instance();
  if (sceneRoot_ && instance && instance->root) instance->root->attachTo(sceneRoot_, true);
}

void Environment::remove(EnvironmentObject* object) {
  auto at = std::find(objects_.begin(), objects_.end(), object);
  if (at == objects_.end()) return;
  objects_.erase(at);
  for (std::uint32_t s = 0; s < slots_.size(); ++s) {
    if (slots_[s].object != object) continue;
    slots_[s].object = nullptr;
    ++slots_[s].generation;
    freeSlots_.push_back(s);
    break;
  }
  gfx::SceneInstance* instance = object->instance();
  if (sceneRoot_ && instance && instance->root && instance->root->parent == sceneRoot_) instance->root->detach();
}

void Environment::destroyObjectsOf(const void* entry) {
  // Destruction takes each object out of the list: walk a snapshot.
  std::vector<EnvironmentObject*> doomed;
  for (EnvironmentObject* o : objects_)
    if (o->entry() == entry) doomed.push_back(o);
  for (EnvironmentObject* o : doomed) delete o;
}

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

sound::EmitterHandle& Environment::nextBreakEmitter() {
  sound::EmitterHandle& e = emitters_[nextEmitter_];
  nextEmitter_ = (nextEmitter_ + 1) % kBreakEmitters;
  return e;
}

void Environment::releaseEmitters() {
  for (sound::EmitterHandle& e : emitters_) e.release();
  nextEmitter_ = 0;
}

EnvironmentHandle Environment::handleOf(const EnvironmentObject* object) const {
  if (!object) return {};
  for (std::uint32_t s = 0; s < slots_.size(); ++s)
    if (slots_[s].object == object) return {s, slots_[s].generation};
  return {};
}

EnvironmentObject* Environment::find(EnvironmentHandle handle) const {
  if (handle.generation == 0 || handle.slot >= slots_.size()) return nullptr;
  const Slot& s = slots_[handle.slot];
  return s.generation == handle.generation ? s.object : nullptr;
}

}  // namespace game
