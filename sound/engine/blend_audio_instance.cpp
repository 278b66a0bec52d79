/*
 * Plays the children of a blend resource as one instance. create takes the instance from a pool
 * and makeChildren asks each playable child node for an instance of its own, kept in an array from
 * the sound memory pool. Later calls fan out over that array, skipping empty entries, while state_
 * records the last command and not what the children report. release destroys the children, the
 * array and the blend.
 */
#include "sound/engine/blend_audio_instance.h"

#include "core/mem/allocation.h"
#include "sound/engine/blend_audio_resource.h"
#include "sound/engine/params_modifier_resource_ptr.h"
#include "sound/pool_allocator.h"
#include "sound/system.h"

namespace sound::engine {

namespace {
using Instances = PoolAllocator<32, 4>;
}

BlendAudioInstance* BlendAudioInstance::create(BlendAudioResource* resource, const EmitterParameters& parameters) {
  BlendAudioInstance* b = Instances::create<BlendAudioInstance>(resource);
  // When the array cannot be allocated, children_ is still null and the count 0, so release has
  // only the blend itself to destroy.
  if (b && !b->makeChildren(parameters)) {
    b->release();
    return nullptr;
  }
  return b;
}

BlendAudioInstance::BlendAudioInstance(BlendAudioResource* resource) : AudioInstance(resource) {}

bool BlendAudioInstance::makeChildren(const EmitterParameters& parameters) {
  const Array<ParamsModifierResourcePtr>& nodes = resource()->children;
  // A blend without children is valid: it plays nothing and its resume returns false.
  if (nodes.empty()) return true;
  void* block = memoryPool->allocate(sizeof(AudioInstance*) * nodes.size(), alignof(AudioInstance*),
                                     MEM_CALLER_ADDRESS(), mem::kKindRaw);
  if (!block) return false;
  children_ = static_cast<AudioInstance**>(block);
  childCount_ = nodes.size();
  for (std::uint32_t i = 0; i < childCount_; ++i) {
    ParamsModifierResource* node = nodes[i].resource;
    // The kind test makes the downcast valid; other nodes, and children that return null, leave a
    // null entry that keeps the indexes in step with the resource's.
    children_[i] = node && node->isAudioResource() ? static_cast<AudioResource*>(node)->play(parameters) : nullptr;
  }
  return true;
}

BlendAudioInstance::~BlendAudioInstance() {
  if (!children_) return;
  // The children go first, since the array holds the only pointers the blend has to them.
  for (std::uint32_t i = 0; i < childCount_; ++i)
    if (children_[i]) children_[i]->release();
  memoryPool->free(children_, MEM_CALLER_ADDRESS(), mem::kKindRaw);
}

bool BlendAudioInstance::resume() {
  bool any = false;
  // The loop does not stop at the first success: every child must be started. The state becomes
  // playing even when none could.
  for (std::uint32_t i = 0; i < childCount_; ++i)
    if (children_[i] && children_[i]->resume()) any = true;
  state_ = kStatePlaying;
  return any;
}

// The fade-in is ignored: children start through resume, without a fade time.
bool BlendAudioInstance::play(float, std::int32_t) { return resume(); }

void BlendAudioInstance::stop() {
  for (std::uint32_t i = 0; i < childCount_; ++i)
    if (children_[i]) children_[i]->stop();
  // Children are stopped but kept, so they stay in the array until the blend is destroyed.
  state_ = kStateStopped;
}

void BlendAudioInstance::pause() {
  for (std::uint32_t i = 0; i < childCount_; ++i)
    if (children_[i]) children_[i]->pause();
  state_ = kStatePaused;
}

bool BlendAudioInstance::fadeOut(float, std::int32_t, std::uint32_t) {
  stop();
  // False says that no fade is running, so the caller should expect no fade-done call for this
  // mode.
  return false;
}

void BlendAudioInstance::set3DAttributes(const float position[4], const float velocity[4]) {
  for (std::uint32_t i = 0; i < childCount_; ++i)
    if (children_[i]) children_[i]->set3DAttributes(position, velocity);
}

void BlendAudioInstance::update() {
  for (std::uint32_t i = 0; i < childCount_; ++i)
    if (children_[i]) children_[i]->update();
}

void BlendAudioInstance::refreshParameters() {
  for (std::uint32_t i = 0; i < childCount_; ++i)
    if (children_[i]) children_[i]->refreshParameters();
}

// Must use the same allocator as create; the instance is gone when this returns.
void BlendAudioInstance::release() { Instances::destroy(this); }

}  // namespace sound::engine
