/*
 * Keeps the playing instances in a singly linked list whose nodes come from a small pool,
 * appending at the tail and releasing an instance whenever its node goes. Requests pass to the
 * instances in list order. A fade only starts here: its end comes back through onInstanceFadeDone,
 * which then stops or pauses the instance, and an instance that ends reports to onInstanceEnded,
 * which drops it.
 */
#include "sound/engine/resource_instance.h"

#include "sound/engine/audio_instance.h"
#include "sound/pool_allocator.h"

namespace sound::engine {

namespace {
using ResourceInstances = PoolAllocator<32, 4>;
using Nodes = PoolAllocator<8, 4>;
// A fade's pass value; the voice ignores it.
constexpr std::int32_t kFadePass = 4;
}  // namespace

ResourceInstance* ResourceInstance::create(AudioResource* resource) {
  return ResourceInstances::create<ResourceInstance>(resource);
}

ResourceInstance::~ResourceInstance() { releaseAll(); }

bool ResourceInstance::add(AudioInstance* instance) {
  // Counted first: a pool that runs out drops idle resource instances, not this one.
  ++count_;
  Node* n = Nodes::create<Node>(Node{instance, nullptr});
  if (!n) {
    --count_;
    return false;
  }
  // Ownership is taken only once a node is there, so a failed add leaves the instance's owner as
  // it was.
  instance->setOwner(this);
  if (tail_)
    tail_->next = n;
  else
    head_ = n;
  tail_ = n;
  return true;
}

void ResourceInstance::drop(Node* prev, Node* node) {
  if (prev)
    prev->next = node->next;
  else
    head_ = node->next;
  // When the last node goes, the tail moves back to prev, which is null if the list is now empty.
  if (tail_ == node) tail_ = prev;
  AudioInstance* instance = node->instance;
  Nodes::destroy(node);
  --count_;
  // Released last: by now the list and the count no longer include the instance, so a call back
  // into this object finds them consistent.
  instance->release();
}

void ResourceInstance::update() {
  Node* prev = nullptr;
  for (Node* n = head_; n;) {
    // Read before the drop below, which frees n.
    Node* next = n->next;
    n->instance->update();
    if (n->instance->isStopped()) {
      drop(prev, n);
    } else {
      // prev advances only past nodes that stay; after a drop it still precedes the next one.
      prev = n;
    }
    n = next;
  }
}

void ResourceInstance::releaseAll() {
  Node* n = head_;
  // The list is emptied before the first release, so a drop called from within one finds no node
  // to free twice.
  head_ = tail_ = nullptr;
  while (n) {
    Node* next = n->next;
    --count_;
    AudioInstance* instance = n->instance;
    Nodes::destroy(n);
    instance->release();
    n = next;
  }
}

void ResourceInstance::destroy() { ResourceInstances::destroy(this); }

void ResourceInstance::stop(float fadeSeconds) {
  if (fadeSeconds == 0) {
    releaseAll();
    return;
  }
  for (Node* n = head_; n; n = n->next) n->instance->fadeOut(fadeSeconds, kFadePass, kFadeStop);
}

void ResourceInstance::pause(float fadeSeconds) {
  for (Node* n = head_; n; n = n->next) {
    if (fadeSeconds == 0)
      n->instance->pause();
    else
      n->instance->fadeOut(fadeSeconds, kFadePass, kFadePause);
  }
}

void ResourceInstance::resume(float fadeSeconds) {
  for (Node* n = head_; n; n = n->next) {
    // Instances that are not paused are left alone, so a resume does not restart their fade.
    if (!(n->instance->state() & kStatePaused)) continue;
    if (fadeSeconds == 0)
      n->instance->resume();
    else
      n->instance->play(fadeSeconds, kFadePass);
  }
}

void ResourceInstance::setAttributes(const float position[4], const float velocity[4]) {
  for (Node* n = head_; n; n = n->next) n->instance->set3DAttributes(position, velocity);
}

void ResourceInstance::notifyParametersChanged() {
  for (Node* n = head_; n; n = n->next) n->instance->refreshParameters();
}

void ResourceInstance::onInstanceFadeDone(AudioInstance* instance, std::uint32_t mode) {
  if (mode == kFadeStop)
    instance->stop();
  else if (mode == kFadePause)
    instance->pause();
}

void ResourceInstance::onInstanceEnded(AudioInstance* instance) { drop(instance); }

void ResourceInstance::drop(AudioInstance* instance) {
  Node* prev = nullptr;
  for (Node* n = head_; n; prev = n, n = n->next) {
    if (n->instance == instance) {
      drop(prev, n);
      return;
    }
  }
}

}  // namespace sound::engine
