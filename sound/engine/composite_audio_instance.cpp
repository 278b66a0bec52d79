/*
 * Plays the items a player resource picks, one at a time, as a single instance. makeChild asks the
 * player for the next item, plays it into a child instance and becomes that child's owner. When
 * the child reports its end, it is released and either a new item is started or this instance's
 * own owner is told. With no child the instance counts as stopped, and most calls then do nothing.
 */
#include "sound/engine/composite_audio_instance.h"

#include <cstring>

#include "sound/engine/random_shuffle_player_resource.h"
#include "sound/engine/random_standard_player_resource.h"
#include "sound/engine/sequence_player_resource.h"
#include "sound/pool_allocator.h"

namespace sound::engine {

namespace {
using Instances = PoolAllocator<96, 16>;
}

// No item is picked yet; the first resume or play does that.
template <typename P>
CompositeAudioInstance<P>* CompositeAudioInstance<P>::create(P* player, const EmitterParameters& parameters,
                                                             std::int32_t repeatCount) {
  return Instances::create<CompositeAudioInstance>(player, parameters, repeatCount);
}

// Only the address of the parameters is kept, because later children need them too: they must
// outlive this instance.
template <typename P>
CompositeAudioInstance<P>::CompositeAudioInstance(P* player, const EmitterParameters& parameters,
                                                  std::int32_t repeatCount)
    : AudioInstance(player), player_(player), emitterParameters_(&parameters), repeatCount_(repeatCount) {}

template <typename P>
CompositeAudioInstance<P>::~CompositeAudioInstance() {
  releaseChild();
}

template <typename P>
void CompositeAudioInstance<P>::releaseChild() {
  if (!child_) return;
  AudioInstance* c = child_;
  // Cleared before the release, so that a call coming back meanwhile finds no child and cannot
  // release it twice.
  child_ = nullptr;
  c->release();
}

template <typename P>
bool CompositeAudioInstance<P>::makeChild() {
  // An existing child is kept, so resuming after a pause continues the same item and does not
  // advance the player.
  if (child_) return true;
  AudioResource* item = player_->nextItem();
  child_ = item ? item->play(*emitterParameters_) : nullptr;
  if (!child_) return false;
  child_->setOwner(this);
  // A child made after the position was set would otherwise miss it until the next
  // set3DAttributes.
  if (has3D_) child_->set3DAttributes(position_, velocity_);
  return true;
}

template <typename P>
bool CompositeAudioInstance<P>::resume() {
  return makeChild() && child_->resume();
}

// The fade-in applies to this child only; repeats start through resume.
template <typename P>
bool CompositeAudioInstance<P>::play(float fadeIn, std::int32_t pass) {
  return makeChild() && child_->play(fadeIn, pass);
}

// Drops the child instead of stopping it, so a later resume asks the player for another item. The
// owner is not told from here.
template <typename P>
void CompositeAudioInstance<P>::stop() {
  releaseChild();
}

template <typename P>
void CompositeAudioInstance<P>::pause() {
  if (child_) child_->pause();
}

template <typename P>
bool CompositeAudioInstance<P>::fadeOut(float seconds, std::int32_t pass, std::uint32_t mode) {
  return child_ && child_->fadeOut(seconds, pass, mode);
}

template <typename P>
void CompositeAudioInstance<P>::set3DAttributes(const float position[4], const float velocity[4]) {
  // Kept as copies for children made later, as each repeat makes a new one.
  std::memcpy(position_, position, sizeof position_);
  std::memcpy(velocity_, velocity, sizeof velocity_);
  has3D_ = true;
  if (child_) child_->set3DAttributes(position, velocity);
}

template <typename P>
bool CompositeAudioInstance<P>::isPaused() {
  return !child_ || child_->isPaused();
}

template <typename P>
std::uint32_t CompositeAudioInstance<P>::state() {
  return child_ ? child_->state() : kStateStopped;
}

template <typename P>
void CompositeAudioInstance<P>::update() {
  if (child_) child_->update();
}

template <typename P>
void CompositeAudioInstance<P>::refreshParameters() {
  if (child_) child_->refreshParameters();
}

template <typename P>
void CompositeAudioInstance<P>::release() {
  Instances::destroy(this);
}

template <typename P>
void CompositeAudioInstance<P>::onInstanceFadeDone(AudioInstance*, std::uint32_t mode) {
  // Reports this instance and not the child, which the owner does not know.
  if (AudioEventListener* o = owner()) o->onInstanceFadeDone(this, mode);
}

template <typename P>
void CompositeAudioInstance<P>::onInstanceEnded(AudioInstance*) {
  // The child is destroyed inside its own call, so it must not touch itself after reporting its
  // end. Releasing it first also lets resume pick a new item.
  releaseChild();
  if (repeatCount_ != 0) {
    // The count is of extra plays: 2 goes to 1, then 0, and the third end tells the owner, so
    // three items play. -1 is never lowered and repeats without end.
    if (repeatCount_ != -1) --repeatCount_;
    resume();
    return;
  }
  // The owner may release this instance: nothing may follow.
  if (AudioEventListener* o = owner()) o->onInstanceEnded(this);
}

// The template bodies are in this source file, so a new player type needs its own line here to
// link.
template class CompositeAudioInstance<RandomShufflePlayerResource>;
template class CompositeAudioInstance<RandomStandardPlayerResource>;
template class CompositeAudioInstance<SequencePlayerResource<0>>;
template class CompositeAudioInstance<SequencePlayerResource<1>>;

}  // namespace sound::engine
