/*
 * Drives one voice: it turns the modifiers' decibels and cents into the voice's volume and
 * frequency, and forwards playback requests to it. The instance listens to its voice, keeps state_
 * in step with what the voice reports, and passes ends and finished fades on to its owner. The
 * voice is released with the instance.
 */
#include "sound/engine/simple_audio_instance.h"

#include <algorithm>
#include <cmath>

#include "datacompile/rtti/rtti_table.h"
#include "sound/engine/audio_event_listener.h"
#include "sound/engine/simple_audio_resource.h"
#include "sound/decibel.h"
#include "sound/pool_allocator.h"

namespace sound::engine {

namespace {

using Instances = PoolAllocator<60, 4>;

// Pitches are held to +-2500 cents, whose factors these are.
constexpr float kMaxCents = 2500;
constexpr float kMaxPitchFactor = 4.2378526f;
constexpr float kMinPitchFactor = 0.23596857f;
constexpr float kOctavesPerCent = 0.00083333335f;

float pitchFactor(float cents) {
  if (cents > kMaxCents) return kMaxPitchFactor;
  if (cents < -kMaxCents) return kMinPitchFactor;
  // 1200 cents times the constant is one octave, a factor of 2; -1200 cents gives 0.5.
  return std::exp2(cents * kOctavesPerCent);
}

}  // namespace

SimpleAudioInstance* SimpleAudioInstance::create(SimpleAudioResource* resource, SoundInstance* voice,
                                                 const EmitterParameters& parameters) {
  return Instances::create<SimpleAudioInstance>(resource, voice, parameters);
}

SimpleAudioInstance::SimpleAudioInstance(SimpleAudioResource* resource, SoundInstance* voice,
                                         const EmitterParameters& parameters)
    : AudioInstance(resource), ParamsModifierInstance(resource, parameters), voice_(voice) {
  // Read before apply changes the frequency: later calls scale this value, so repeated refreshes
  // do not compound the pitch.
  baseFrequency_ = voice_->getFrequency();
  voice_->setEventListener(this);
  apply();
}

SimpleAudioInstance::~SimpleAudioInstance() { voice_->release(); }

std::uint32_t SimpleAudioInstance::typeId() const { return datacompile::makeRttiDef(kRttiName); }

void SimpleAudioInstance::apply() {
  // Unlike the fade target in play, the volume set directly is capped at 1.
  voice_->setVolume(std::min(fromDecibel(volumeDb()), 1.0f));
  voice_->setFrequency(baseFrequency_ * pitchFactor(pitchCents()));
}

bool SimpleAudioInstance::resume() {
  // The state changes only if the voice starts; on failure a paused instance stays marked as
  // paused.
  if (!voice_->play()) return false;
  state_ = kStatePlaying;
  return true;
}

// state_ is not touched here; it becomes kStateStopped in onSoundEnded.
void SimpleAudioInstance::stop() { voice_->stop(); }

void SimpleAudioInstance::pause() {
  state_ = kStatePaused;
  voice_->pause();
}

bool SimpleAudioInstance::play(float fadeIn, std::int32_t pass) {
  state_ = kStatePlaying;
  if (fadeIn <= 0) return voice_->play();
  // The fade aims at the volume as designed, above 1 too.
  float target = fromDecibel(volumeDb());
  // A paused voice fades in from silence; one that still sounds, perhaps midway through a fade
  // out, continues from its present volume without a jump.
  float start = voice_->isPaused() ? 0.0f : voice_->getVolume();
  return voice_->fade(start, target, fadeIn, pass, 0);
}

bool SimpleAudioInstance::fadeOut(float seconds, std::int32_t pass, std::uint32_t mode) {
  // The instance still counts as playing while it fades out, so the bits are added to the state
  // rather than replacing it.
  state_ |= mode | kStateFadingOut | kStatePlaying;
  if (seconds <= 0) return false;
  return voice_->fade(voice_->getVolume(), 0, seconds, pass, mode);
}

void SimpleAudioInstance::set3DAttributes(const float position[4], const float velocity[4]) {
  voice_->set3DAttributes(position, velocity);
}

bool SimpleAudioInstance::isPaused() { return voice_->isPaused(); }

bool SimpleAudioInstance::isStopped() { return voice_->isStopped(); }

void SimpleAudioInstance::refreshParameters() {
  // Refreshed first, so that apply works with the new values.
  refresh();
  apply();
}

// Runs the destructor, which releases the voice; the instance must not be used afterwards.
void SimpleAudioInstance::release() { Instances::destroy(this); }

void SimpleAudioInstance::onSoundEnded(SoundInstance*) {
  state_ = kStateStopped;
  // The owner may release this instance: nothing may follow.
  if (AudioEventListener* o = owner()) o->onInstanceEnded(this);
}

void SimpleAudioInstance::onFadeFinished(SoundInstance*, std::uint32_t mode) {
  // Set before the owner is told: its handler may pause the instance, and a later assignment would
  // overwrite kStatePaused.
  state_ = kStatePlaying;
  if (AudioEventListener* o = owner()) o->onInstanceFadeDone(this, mode);
}

}  // namespace sound::engine
