/*
 * Gives engine tests sound resources and voices that make no sound but record what they are told,
 * and a project that maps ids to them. A TestSoundResource owns every voice it makes and moves it
 * between a live and a free list; releasing a voice returns it to its owner and does not delete
 * it. The code under test sets the listener, and the test then calls end() or finishFade() to send
 * the events. The resource must outlive its voices' use.
 */
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "sound/engine/project.h"
#include "sound/sound_instance.h"
#include "sound/sound_resource.h"

namespace soundtest {

// Declared early because a voice points to its owner; release() needs the whole class and is
// defined below it.
class TestSoundResource;

// A voice that does what it is told and keeps it: it ends, and finishes its
// fade, only when the test says so.
class TestVoice : public sound::SoundInstance {
 public:
  enum State { kStopped, kPaused, kPlaying };
  struct Fade {
    float start = 0, target = 0, seconds = 0;
    std::uint32_t data = 0;
  };

  explicit TestVoice(TestSoundResource* owner) : owner_(owner) {}
  // Assigns a new voice over this one and keeps only the owner, so state, counters and listener
  // return to their initial values. A field added with an initializer is reset too.
  void restart() { *this = TestVoice(owner_); }

  bool play() override {
    state = kPlaying;
    return true;
  }
  // A stopped voice stays stopped; only a playing one can become paused.
  void pause() override {
    if (state == kPlaying) state = kPaused;
  }
  void stop() override { state = kStopped; }
  // The volume jumps to start and stays there until finishFade() sets the target; the seconds are
  // recorded, never waited for.
  bool fade(float start, float target, float seconds, std::int32_t, std::uint32_t data) override {
    lastFade = {start, target, seconds, data};
    volume = start;
    fading = true;
    state = kPlaying;
    return true;
  }
  // Unpausing is play(), so it also starts a stopped voice.
  void setPaused(bool paused) override {
    if (paused)
      pause();
    else
      play();
  }
  // True for a stopped voice as well.
  bool isPaused() override { return state != kPlaying; }
  bool isStopped() override { return state == kStopped; }
  bool isFading() override { return fading; }
  float getPosition(std::int32_t) override { return 0; }
  bool setPosition(float, std::int32_t) override { return false; }
  void rewind() override {}
  bool setLoopCount(std::int32_t count) override {
    loopCount = count;
    return true;
  }
  float getVolume() override { return volume; }
  void setVolume(float v) override {
    volume = v;
    ++volumeSets;
  }
  float getFrequency() override { return frequency; }
  void setFrequency(float hz) override { frequency = hz; }
  void set3DAttributes(const float p[3], const float v[3]) override {
    std::copy(p, p + 3, position);
    std::copy(v, v + 3, velocity);
    ++attributeSets;
  }
  void setEventListener(sound::EventListener* l) override { listener = l; }
  void setRollOffCurve(sound::RollOffCurve* c) override { rollOff = c; }
  void release() override;

  // The sound reached its end.
  void end() {
    // The state changes before the call, so the listener sees a stopped voice and may release it
    // there. A listener must have been set.
    state = kStopped;
    listener->onSoundEnded(this);
  }
  void finishFade() {
    // The fade is over and the volume at its target before the listener hears of it, with the data
    // given to fade().
    fading = false;
    volume = lastFade.target;
    listener->onFadeFinished(this, lastFade.data);
  }

  State state = kStopped;
  float volume = 1;
  float frequency = 44100;
  Fade lastFade;
  bool fading = false;
  float position[3] = {};
  float velocity[3] = {};
  int attributeSets = 0;
  int volumeSets = 0;  // each refresh sets it once
  std::int32_t loopCount = 0;
  sound::RollOffCurve* rollOff = nullptr;
  sound::EventListener* listener = nullptr;

 private:
  TestSoundResource* owner_;
};

// Hands out test voices and takes them back for reuse, so a warm resource
// allocates nothing; live() lists the voices out, oldest first.
class TestSoundResource : public sound::SoundResource {
 public:
  // Up to 64 voices, the two lists never have to grow.
  TestSoundResource() {
    live_.reserve(64);
    free_.reserve(64);
  }
  sound::SoundInstance* createInstance(bool is3D) override {
    TestVoice* v;
    if (free_.empty()) {
      all_.push_back(std::make_unique<TestVoice>(this));
      v = all_.back().get();
    } else {
      v = free_.back();
      free_.pop_back();
      v->restart();
    }
    last3D = is3D;
    // Counts each voice handed out, reused ones included.
    ++made;
    live_.push_back(v);
    return v;
  }
  // Does nothing, as the test itself owns the resource.
  void release() override {}
  // Moves no voice: it calls done at once and passes on its answer.
  bool moveInstancesTo(sound::SoundResource*, sound::MoveDoneFunction done, void* doneData) override {
    return done(doneData);
  }
  std::uint32_t typeId() const override { return 0; }

  // The voice must be live, so release it only once: erasing a voice that is not found is
  // undefined. The others keep their order, so a, b, c without b is a, c.
  void recycle(TestVoice* v) {
    live_.erase(std::find(live_.begin(), live_.end(), v));
    free_.push_back(v);
  }
  const std::vector<TestVoice*>& live() const { return live_; }
  TestVoice* newest() const { return live_.empty() ? nullptr : live_.back(); }

  int made = 0;
  bool last3D = false;

 private:
  // Held by pointer so that voices keep their addresses when this vector grows.
  std::vector<std::unique_ptr<TestVoice>> all_;
  std::vector<TestVoice*> live_;
  std::vector<TestVoice*> free_;
};

inline void TestVoice::release() {
  state = kStopped;
  owner_->recycle(this);
}

// A project in memory whose resource id i is played by sounds[i]; for
// SoundEngine::setProject, which never unloads it.
template <std::size_t N>
struct MemoryProject {
  // Chain i holds just the info with id i. The project points into this object's own arrays, so
  // the object must not be copied or moved and must outlive the engine's use of it.
  explicit MemoryProject(sound::SoundResource* const (&sounds)[N]) {
    for (std::size_t i = 0; i < N; ++i) {
      infos[i].resourceId = static_cast<std::uint32_t>(i);
      infos[i].resource = sounds[i];
      chains[i].append(&infos[i]);
    }
    project.resourceChains = {chains, static_cast<std::uint32_t>(N)};
  }
  sound::engine::SoundResourceInfo infos[N];
  sound::engine::ResourceChain chains[N];
  sound::engine::Project project;
};

}  // namespace soundtest
