#pragma once

#include <cstdint>
#include <limits>

#include "core/cstl/exclusive_bidirectional_list.h"

namespace gfx {
struct SceneNode;
}
namespace math {
struct Vector4;
}
namespace part {
class ParticleSystemManager;
}

namespace vfx {

struct EffectsHolderData;
class EffectsHolder;
using EffectsHolderList = cstl::ExclusiveBidirectionalList<EffectsHolder>;

// One running effect of a record attached to a game object: particles, a
// sound event or a small animation carrying further effects. It is in one
// list at a time: the manager's active or idle list, or its animation's children.
class EffectsHolder : public cstl::ExclusiveBidirectionalListItem<EffectsHolder, EffectsHolder> {
 public:
  // A timer at this value is not running.
  static constexpr float kStopped = std::numeric_limits<float>::max();

  explicit EffectsHolder(const EffectsHolderData* record) : data(record) {}
  virtual ~EffectsHolder() = default;
  EffectsHolder(const EffectsHolder&) = delete;
  EffectsHolder& operator=(const EffectsHolder&) = delete;

  virtual void play(float duration);
  virtual void onLifetimeEnd() = 0;
  virtual void resume() = 0;
  virtual void start(part::ParticleSystemManager* manager, bool controlFlag) = 0;
  virtual void attach(gfx::SceneNode* node, const math::Vector4* position) = 0;
  virtual void kill() = 0;
  virtual void release() = 0;
  virtual void update(float step) = 0;
  virtual void playWithRate(float rate, float duration) = 0;

  // Whether the holder plays the record or carries a holder that does.
  virtual bool uses(const EffectsHolderData* record) const { return data == record; }

  // Moves the holder to the end of a list, out of the one it was in.
  void linkInto(EffectsHolderList& into);
  void unlink();
  EffectsHolderList* list() const { return list_; }

  // On sound holders only; nothing unless active.
  void setSoundParameter(const char* name, float value);
  void postSoundEvent(const char* name);

  const EffectsHolderData* data;
  float killTimer = kStopped;
  float lifetime = kStopped;
  bool active = false;
  bool playing = false;
  bool persistent = false;
  bool idle = false;

 protected:
  // Counts both timers down by the step: kill, then onLifetimeEnd, when
  // they run out. Runs on holders being updated, never idle ones.
  void runTimers(float step);

 private:
  EffectsHolderList* list_ = nullptr;
};

// The kind a record makes: animation with a child group, particles with
// items, else sound. Null when it cannot be allocated.
EffectsHolder* makeHolder(const EffectsHolderData* record);

// Whether a record's particle items all play cyclically.
bool playsCyclically(const EffectsHolderData& record);

}  // namespace vfx
