#pragma once

#include <cstddef>
#include <cstdint>
#include <thread>

#include "core/mem/pool.h"
#include "sound/engine/emitter.h"
#include "sound/intrusive_dlist.h"
#include "sound/lock_free_stack.h"

namespace sound {

namespace engine {
struct Event;
struct GameParameter;
struct Project;
struct SoundBank;
class ParamsModifierResource;
}  // namespace engine

class SoundResource;

// The one sound engine of the process: the emitter slots, the current
// project with its banks, and the lists of what changed in one update. Game
// thread only, but for the emitters' references.
class SoundEngine {
 public:
  // Slot indices move between the free and the released stacks in these.
  // Every request node links through the last word of its allocator's
  // node, where the allocator keeps its own link: a popper on another thread
  // may still read a stale link there, so only the stacks write that word
  // and the constructors leave it alone.
  struct SlotNode {
    SlotNode() {}
    std::int32_t slot = 0;
    std::uint32_t reserved = 0;
    std::byte room[16];
    SlotNode* next;
  };
  // An event to fire on a slot in the next update.
  struct EventRequest {
    EventRequest() {}
    std::int32_t slot = 0;
    std::uint32_t generation = 0;  // the slot's owner when it was posted
    const engine::Event* event = nullptr;
    std::uint32_t reserved = 0;
    EventRequest* next;
  };
  // A game parameter's new value, applied by the next update.
  struct GameParameterRequest {
    GameParameterRequest() {}
    engine::GameParameter* parameter = nullptr;
    float value = 0;
    std::uint32_t reserved = 0;
    std::byte room[8];
    GameParameterRequest* next;
  };
  // One emitter's own value of a game parameter, applied by the next update.
  struct EmitterParameterRequest {
    EmitterParameterRequest() {}
    std::int32_t slot = 0;
    engine::GameParameter* parameter = nullptr;
    float value = 0;
    std::uint32_t reserved = 0;
    EmitterParameterRequest* next;
  };
  // Where engine time comes from: the millisecond clock unless a test sets one.
  using TimeSource = std::uint64_t (*)();
  using DirtyNodes = IntrusiveDList<IntrusiveDListItem<engine::ParamsModifierResource>>;
  using ChangedGameParameters = IntrusiveDList<IntrusiveDListItem<engine::GameParameter>>;
  using ChangedEmitters = IntrusiveDList<IntrusiveDListItem<engine::Emitter>>;

  // Builds the engine in the sound pool and makes it the facade's engine;
  // null (and no engine) when the pool has no room or no slot could be had.
  static SoundEngine* create(std::uint32_t slotCount);
  // The engine while it exists, for the event actions.
  static SoundEngine* instance() { return instance_; }

  SoundEngine(const SoundEngine&) = delete;
  SoundEngine& operator=(const SoundEngine&) = delete;
  ~SoundEngine();

  // The path without its final "/"; null forgets it.
  void setBasePath(const char* path);
  const char* basePath() const { return basePath_; }
  // The pool of project and bank images; null selects the sound pool.
  void setAllocationPool(const mem::PoolRef& pool);
  const mem::PoolRef& pool() const { return pool_; }

  // Clears the engine of its current project, then loads the one at path
  // (joined to the base path); true when it loaded.
  bool loadProject(const char* path);
  // The loaded bank, added to the current project; null without a project.
  engine::SoundBank* loadBank(const char* path);
  void unloadBank(engine::SoundBank* bank);
  // Makes project current; the old one stays loaded.
  void setProject(engine::Project* project) { project_ = project; }
  engine::Project* project() const { return project_; }
  // Without a project: nothing. Else stops every voice and unloads the
  // project with its banks; the emitters keep their references.
  void clear();

  engine::Event* findEvent(const char* name) const;
  engine::Event* findEventByHash(std::uint32_t hash) const;
  engine::GameParameter* findGameParameter(const char* name) const;
  engine::GameParameter* findGameParameterByHash(std::uint32_t hash) const;
  // The sound resource that plays a resource id; null when none does.
  SoundResource* getSoundResource(std::uint32_t resourceId) const;

  // A slot index, or -1 when none is free.
  std::int32_t createEmitter();
  // Any thread: queued for the next update. A request that finds no node is
  // dropped, reported once. A slot index outside the array (-1 for no
  // emitter) is ignored here and by the calls below that take one.
  void setGameParameter(engine::GameParameter* parameter, float value);
  void setEmitterParameter(std::int32_t slot, engine::GameParameter* parameter, float value);
  void postEvent(std::int32_t slot, const engine::Event* event);
  // Once a frame on the engine's thread: fires the queued events, applies the
  // queued values, advances every active emitter with its due actions,
  // refreshes what the changed values reach, and frees the indices released
  // since the last update. Nothing without a project.
  void update();

  // The count before the increment; 0, adding nothing, for a slot not in use.
  std::int32_t addRefEmitter(std::int32_t slot);
  // The release that takes the count to 0 resets the slot, at once on the
  // engine's thread, else in the next update; its index turns free at the end
  // of the next update. A release of a slot not in use does nothing.
  void releaseEmitter(std::int32_t slot);
  // The update's last step: every index released since turns free.
  void returnReleasedSlots();
  void setEmitterPosition(std::int32_t slot, const float position[4], const float velocity[4]);
  engine::Emitter& emitter(std::int32_t slot) { return slots_[slot]; }
  std::uint32_t slotCount() const { return slotCount_; }
  bool isSlot(std::int32_t slot) const { return slot >= 0 && static_cast<std::uint32_t>(slot) < slotCount_; }
  std::uint32_t countFreeEmitters() const;
  // On every active slot, drops the resource instances without voices.
  void releaseIdleInstances();
  bool onEngineThread() const { return std::this_thread::get_id() == engineThread_; }

  // The lists the update works through; each member appears once.
  void queueDirtyNode(engine::ParamsModifierResource* node);
  void markGameParameterChanged(engine::GameParameter* parameter);
  void markEmitterChanged(std::int32_t slot);
  DirtyNodes& dirtyNodes() { return dirtyNodes_; }
  ChangedGameParameters& changedGameParameters() { return changedGameParameters_; }
  ChangedEmitters& changedEmitters() { return changedEmitters_; }

  // Engine time: milliseconds since construction, kept to 32 bits.
  std::uint32_t now() const;
  // Null restores the millisecond clock; startTime stays as it was taken.
  static void setTimeSource(TimeSource source);

  // The longest joined path, terminator included.
  static constexpr std::size_t kPathCapacity = 256;

 private:
  SoundEngine() = default;
  bool init(std::uint32_t slotCount);
  // The path to open: path itself, or the base path, "/" and path without
  // one leading "/"; null (reported) when that does not fit.
  const char* joinPath(const char* path, char out[kPathCapacity]) const;
  void freeChain(SlotNode* chain);
  void freeRequests();
  // Fires the requests, oldest first, but on slots released, free or handed
  // to another owner since.
  void fireEvents(EventRequest* requests, const SlotNode* released, std::uint32_t now);
  void returnSlots(SlotNode* chain);
  static bool inChain(const SlotNode* chain, std::int32_t slot);
  void applyEmitterParameters();
  void applyGameParameters();
  void refreshChangedValues();

  static SoundEngine* instance_;

  engine::Project* project_ = nullptr;
  std::uint32_t startTime_ = 0;
  TypedLockFreeStack<SlotNode> freeSlots_;
  TypedLockFreeStack<SlotNode> releasedSlots_;
  TypedLockFreeStack<EventRequest> eventRequests_;
  TypedLockFreeStack<GameParameterRequest> gameParameterRequests_;
  TypedLockFreeStack<EmitterParameterRequest> emitterParameterRequests_;
  // Where slots may be reset at once; elsewhere the update does it.
  std::thread::id engineThread_;
  engine::Emitter* slots_ = nullptr;
  std::uint32_t slotCount_ = 0;
  DirtyNodes dirtyNodes_;
  ChangedGameParameters changedGameParameters_;
  ChangedEmitters changedEmitters_;
  char* basePath_ = nullptr;
  mem::PoolRef pool_;
};

// The facade over the one engine; all but isEngineCreated need it to exist.
void destroyEngine();
bool isEngineCreated();
SoundEngine* getEngine();
void setBasePath(const char* path);
void setAllocationPool(const mem::PoolRef& pool);
const mem::PoolRef& getEnginePool();
bool loadProject(const char* path);
engine::SoundBank* loadBank(const char* path);
void unloadBank(engine::SoundBank* bank);
void setProject(engine::Project* project);
void clearEngine();
void updateEngine();
void setGameParameter(engine::GameParameter* parameter, float value);
void setGameParameterByName(const char* name, float value);
void setEmitterParameter(std::int32_t slot, engine::GameParameter* parameter, float value);
void postEvent(std::int32_t slot, const engine::Event* event);
engine::Event* findEvent(const char* name);
engine::Event* findEventByHash(std::uint32_t hash);
engine::GameParameter* findGameParameter(const char* name);
engine::GameParameter* findGameParameterByHash(std::uint32_t hash);
SoundResource* getSoundResource(std::uint32_t resourceId);
std::int32_t createEmitter();
std::int32_t addRefEmitter(std::int32_t slot);
void releaseEmitter(std::int32_t slot);
void setEmitterPosition(std::int32_t slot, const float position[4], const float velocity[4]);
void queueDirtyNode(engine::ParamsModifierResource* node);
void markGameParameterChanged(engine::GameParameter* parameter);
std::uint32_t countFreeEmitters();
// Also the sound pool's hook when it runs out, while the engine exists; only
// the engine's thread may touch the voices, so elsewhere it does nothing.
void releaseIdleInstances();

}  // namespace sound
