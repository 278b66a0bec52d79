/*
 * Queues sound requests from other threads and applies them once a frame. The setters and
 * postEvent push nodes onto lock-free stacks; update detaches these, fires the events, applies the
 * values, advances the active emitters and refreshes what the changes marked. A slot index moves
 * from freeSlots_ to an owner, with the last release to releasedSlots_, and at the end of an
 * update back to freeSlots_. The free functions at the end pass calls on to the engine that create
 * built, so create has to succeed before they are used.
 */
#include "sound/sound_engine.h"

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <new>

#include "core/log/log_sink.h"
#include "core/mem/allocation.h"
#include "core/timer/clock.h"
#include "sound/engine/hash_name.h"
#include "sound/engine/params_modifier_resource.h"
#include "sound/engine/project.h"
#include "sound/pool_allocator.h"
#include "sound/proxy_pool.h"
#include "sound/system.h"

namespace sound {

namespace {
using SlotNodes = PoolAllocator<16, 8>;
using RequestNodes = PoolAllocator<16, 8>;
using EmitterRequestNodes = PoolAllocator<24, 8>;
// Set only after init succeeded and cleared after the delete, so facade calls made while the
// destructor runs still reach the engine.
SoundEngine* gEngine = nullptr;
std::atomic<SoundEngine::TimeSource> gTimeSource{&timer::getTimeMs};
// One report for all the requests a full pool drops.
std::atomic<bool> gDropReported{false};

void reportDroppedRequest() {
  // exchange returns the old flag, so when several threads drop requests at once exactly one of
  // them sees false and logs. Nothing sets the flag back, so there is one report per process.
  if (!gDropReported.exchange(true, std::memory_order_relaxed))
    vel::logSinkf(vel::MSG_ERROR, "sound", "Sound request dropped: no room to queue it");
}

// A detached chain comes newest first; requests apply oldest first. The
// links are written as the stacks write them (see SlotNode).
template <typename Node>
Node* reversed(Node* chain) {
  // For the chain 3, 2, 1 the passes leave out as 3, then 2-3, then 1-2-3. A null chain gives
  // null.
  Node* out = nullptr;
  while (chain) {
    Node* next = chain->next;
    std::atomic_ref<Node*>(chain->next).store(out, std::memory_order_relaxed);
    out = chain;
    chain = next;
  }
  return out;
}

}  // namespace

SoundEngine* SoundEngine::instance_ = nullptr;

SoundEngine* SoundEngine::create(std::uint32_t slotCount) {
  gEngine = nullptr;
  if (!memoryPool) return nullptr;
  auto* e = new (MEM_NEW_IN(memoryPool), alignof(SoundEngine)) SoundEngine();
  if (!e) return nullptr;
  // The engine is published, and the hook set, only after init succeeds: a half-built engine is
  // deleted without the facade ever pointing to it.
  if (!e->init(slotCount)) {
    mem::deleteFromPool(e, memoryPool, mem::ownCodeAddress());
    return nullptr;
  }
  instance_ = e;
  gEngine = e;
  setIdleReleaseHook(&sound::releaseIdleInstances);
  return e;
}

bool SoundEngine::init(std::uint32_t slotCount) {
  startTime_ = static_cast<std::uint32_t>(gTimeSource.load(std::memory_order_relaxed)());
  // The thread that calls create becomes the engine's thread; releaseEmitter and the pool's hook
  // act on voices only there.
  engineThread_ = std::this_thread::get_id();
  setAllocationPool(mem::PoolRef::null());
  // With a slotCount of 0 there is no array and init still succeeds; createEmitter then returns
  // -1.
  if (slotCount) {
    void* block = memoryPool->allocate(sizeof(engine::Emitter) * slotCount, 16, MEM_CALLER_ADDRESS(), mem::kKindRaw);
    if (!block) return false;
    slots_ = static_cast<engine::Emitter*>(block);
    for (std::uint32_t i = 0; i < slotCount; ++i) new (&slots_[i]) engine::Emitter();
    // Set only once every emitter is built. If the block could not be had it stays 0, and the
    // destructor touches no emitter.
    slotCount_ = slotCount;
  }
  for (std::uint32_t i = 0; i < slotCount; ++i) {
    SlotNode* n = SlotNodes::create<SlotNode>();
    if (!n) return false;
    n->slot = static_cast<std::int32_t>(i);
    // The stack hands out the newest entry first: with 4 slots the first createEmitter returns 3,
    // the next 2.
    freeSlots_.push(n);
  }
  return true;
}

void SoundEngine::freeChain(SlotNode* chain) { SlotNodes::destroyChain(chain); }

// Drops all queued requests unapplied. Only the nodes' links are followed, not the event and
// parameter pointers in them, so it may run after the project they point into is unloaded.
void SoundEngine::freeRequests() {
  RequestNodes::destroyChain(eventRequests_.detachAll());
  RequestNodes::destroyChain(gameParameterRequests_.detachAll());
  EmitterRequestNodes::destroyChain(emitterParameterRequests_.detachAll());
}

// Also runs after a failed init, so it must cope with slots_ being null and with only some of the
// indices queued.
SoundEngine::~SoundEngine() {
  // First, so that a pool running out during the steps below no longer calls back into an engine
  // being taken apart.
  setIdleReleaseHook(nullptr);
  if (project_) clear();
  for (std::uint32_t i = 0; i < slotCount_; ++i) {
    if (slots_[i].refCount.load(std::memory_order_acquire) == 0) continue;
    slots_[i].reset();
    if (SlotNode* n = SlotNodes::create<SlotNode>()) {
      n->slot = static_cast<std::int32_t>(i);
      releasedSlots_.push(n);
    }
  }
  if (instance_ == this) instance_ = nullptr;
  setBasePath(nullptr);
  freeChain(freeSlots_.detachAll());
  freeChain(releasedSlots_.detachAll());
  // clear returns early without a project, so requests queued while none was loaded are still
  // here.
  freeRequests();
  // Let go only now, because clear unloads the project through this pool.
  pool_.reset();
  for (std::uint32_t i = 0; i < slotCount_; ++i) {
    slots_[i].reset();
    // The emitters were built by placement new in a raw block, so each is destroyed by hand before
    // the block is freed.
    slots_[i].~Emitter();
  }
  if (slots_) memoryPool->free(slots_, MEM_CALLER_ADDRESS(), mem::kKindRaw);
}

void SoundEngine::setBasePath(const char* path) {
  if (basePath_) memoryPool->free(basePath_, MEM_CALLER_ADDRESS(), mem::kKindRaw);
  basePath_ = nullptr;
  if (!path) return;
  std::size_t n = std::strlen(path);
  // Only a final "/" goes: the join puts it back.
  if (n > 0 && path[n - 1] == '/') --n;
  // The extra byte is for the terminator: "sounds/" has n cut from 7 to 6 and takes 7 bytes.
  basePath_ = static_cast<char*>(memoryPool->allocate(n + 1, 4, MEM_CALLER_ADDRESS(), mem::kKindRaw));
  // basePath_ stays null here, so later paths are opened as given, without a base.
  if (!basePath_) {
    vel::logSinkf(vel::MSG_ERROR, "sound", "No room for the sound base path \"%s\"", path);
    return;
  }
  std::memcpy(basePath_, path, n);
  basePath_[n] = '\0';
}

// Loading and unloading use whichever pool is set at that moment, so change it only while no
// project or bank is loaded.
void SoundEngine::setAllocationPool(const mem::PoolRef& pool) { pool_ = pool ? pool : memoryPool; }

// The result may be path itself or out, so the caller's buffer must live as long as the result is
// used. With the base "snd", both "a.bnk" and "/a.bnk" give "snd/a.bnk"; without a base a leading
// "/" stays.
const char* SoundEngine::joinPath(const char* path, char out[kPathCapacity]) const {
  if (!basePath_) return path;
  if (path[0] == '/') ++path;
  int n = std::snprintf(out, kPathCapacity, "%s/%s", basePath_, path);
  // snprintf returns the length it needed, not what it wrote: 255 characters and the terminator
  // just fit, 256 are cut. A cut path could name another file, so it is refused.
  if (n < 0 || static_cast<std::size_t>(n) >= kPathCapacity) {
    vel::logSinkf(vel::MSG_ERROR, "sound", "Sound file path \"%s/%s\" is longer than %zu characters", basePath_, path,
                  kPathCapacity - 1);
    return nullptr;
  }
  return out;
}

bool SoundEngine::loadProject(const char* path) {
  // The project being replaced would otherwise stay loaded for good.
  clear();
  char buffer[kPathCapacity];
  const char* file = joinPath(path, buffer);
  // The old project is already gone, so a failed load leaves the engine without one.
  project_ = file ? engine::loadProject(file, pool_) : nullptr;
  return project_ != nullptr;
}

engine::SoundBank* SoundEngine::loadBank(const char* path) {
  if (!project_) {
    vel::logSinkf(vel::MSG_ERROR, "sound", "Sound bank \"%s\" not loaded: no sound project is loaded", path);
    return nullptr;
  }
  char buffer[kPathCapacity];
  const char* file = joinPath(path, buffer);
  engine::SoundBank* bank = file ? engine::loadSoundBank(file, pool_) : nullptr;
  if (bank) project_->addBank(bank);
  return bank;
}

void SoundEngine::unloadBank(engine::SoundBank* bank) {
  if (!bank) return;
  // Taken off the project's books before its memory goes, so the project does not keep a pointer
  // to an unloaded bank.
  if (project_) project_->removeBank(bank);
  bank->unload(pool_);
}

void SoundEngine::clear() {
  if (!project_) return;
  // The voices play resources of the project's image: they go first.
  for (std::uint32_t i = 0; i < slotCount_; ++i)
    if (slots_[i].refCount.load(std::memory_order_acquire) > 0) slots_[i].stopAll();
  // Queued actions point into the project's image.
  for (std::uint32_t i = 0; i < slotCount_; ++i) slots_[i].discardPendingActions();
  project_->unload(pool_);
  project_ = nullptr;
  // Requests may hold events and parameters of the project just unloaded; left queued, the next
  // update would use them.
  freeRequests();
  changedEmitters_.clear();
}

// The name serves only to compute the hash; a caller that keeps the hash can go straight to
// findEventByHash.
engine::Event* SoundEngine::findEvent(const char* name) const { return findEventByHash(engine::hashName(name)); }

engine::Event* SoundEngine::findEventByHash(std::uint32_t hash) const {
  return project_ ? project_->findEvent(hash) : nullptr;
}

engine::GameParameter* SoundEngine::findGameParameter(const char* name) const {
  return findGameParameterByHash(engine::hashName(name));
}

engine::GameParameter* SoundEngine::findGameParameterByHash(std::uint32_t hash) const {
  return project_ ? project_->findGameParameter(hash) : nullptr;
}

SoundResource* SoundEngine::getSoundResource(std::uint32_t resourceId) const {
  return project_ ? project_->getSoundResource(resourceId) : nullptr;
}

std::int32_t SoundEngine::createEmitter() {
  SlotNode* n = freeSlots_.pop();
  // Slots released since the last update are still on releasedSlots_, so -1 can come back although
  // some have no owner.
  if (!n) return -1;
  std::int32_t slot = n->slot;
  SlotNodes::destroy(n);
  // Raised before the count is stored with release order: a thread that acquires the count of 1
  // also sees the new generation. An event posted under generation 4 then no longer matches a slot
  // at 5.
  slots_[slot].generation.fetch_add(1, std::memory_order_relaxed);
  slots_[slot].refCount.store(1, std::memory_order_release);
  return slot;
}

// Only a slot in use gains or loses references: a free one counted up would
// be handed out twice, and one counted below 0 would be queued twice.
std::int32_t SoundEngine::addRefEmitter(std::int32_t slot) {
  if (!isSlot(slot)) return 0;
  std::atomic<std::int32_t>& count = slots_[slot].refCount;
  std::int32_t was = count.load(std::memory_order_acquire);
  // A failed exchange reloads was, so each pass tests the current count. From 2 it stores 3 and
  // returns 2; if the last reference goes meanwhile, it adds nothing and returns 0.
  while (was > 0 && !count.compare_exchange_weak(was, was + 1, std::memory_order_acq_rel)) {
  }
  return was;
}

void SoundEngine::releaseEmitter(std::int32_t slot) {
  if (!isSlot(slot)) return;
  std::atomic<std::int32_t>& count = slots_[slot].refCount;
  std::int32_t was = count.load(std::memory_order_acquire);
  while (was > 0 && !count.compare_exchange_weak(was, was - 1, std::memory_order_acq_rel)) {
  }
  // Only the caller that took the count from 1 to 0 goes on, so an index is queued once per owner.
  // A release from 3 to 2 ends here, as does one that found 0.
  if (was != 1) return;
  // Off the engine's thread the update may be walking this slot's voices.
  if (onEngineThread()) slots_[slot].reset();
  SlotNode* n = SlotNodes::create<SlotNode>();
  if (!n) {
    // Without a node the index cannot be queued; the slot stays out of use.
    vel::logSinkf(vel::MSG_ERROR, "sound", "Emitter %d lost: no room to queue its release", slot);
    return;
  }
  n->slot = slot;
  releasedSlots_.push(n);
}

void SoundEngine::returnReleasedSlots() { returnSlots(releasedSlots_.detachAll()); }

void SoundEngine::returnSlots(SlotNode* chain) {
  if (!chain) return;
  SlotNode* last = chain;
  // The end test sits inside the loop so that last stops on the final node and not on null:
  // pushChain needs both ends.
  for (;; last = last->next) {
    // A value queued before the release was written after it: it must not
    // reach the next owner.
    slots_[last->slot].parameters.clear();
    if (!last->next) break;
  }
  // The nodes that carried the release are reused as free entries, so this step needs no memory.
  freeSlots_.pushChain(chain, last);
}

void SoundEngine::setGameParameter(engine::GameParameter* parameter, float value) {
  if (!parameter) return;
  auto* r = RequestNodes::create<GameParameterRequest>();
  if (!r) return reportDroppedRequest();
  r->parameter = parameter;
  r->value = value;
  // The push publishes the node: an update may apply and free it at once, so the fields are filled
  // before and r is not touched after.
  gameParameterRequests_.push(r);
}

void SoundEngine::setEmitterParameter(std::int32_t slot, engine::GameParameter* parameter, float value) {
  if (!isSlot(slot)) return;
  auto* r = EmitterRequestNodes::create<EmitterParameterRequest>();
  if (!r) return reportDroppedRequest();
  r->slot = slot;
  r->parameter = parameter;
  r->value = value;
  emitterParameterRequests_.push(r);
}

void SoundEngine::postEvent(std::int32_t slot, const engine::Event* event) {
  if (!isSlot(slot) || !event) return;
  auto* r = RequestNodes::create<EventRequest>();
  if (!r) return reportDroppedRequest();
  r->slot = slot;
  // The poster holds a reference: the slot cannot change owner meanwhile.
  r->generation = slots_[slot].generation.load(std::memory_order_relaxed);
  r->event = event;
  eventRequests_.push(r);
}

// Walks the whole chain for a slot that is not in it. update asks for every active slot, so its
// cost grows with the slots times the released indices.
bool SoundEngine::inChain(const SlotNode* chain, std::int32_t slot) {
  for (; chain; chain = chain->next)
    if (chain->slot == slot) return true;
  return false;
}

void SoundEngine::fireEvents(EventRequest* r, const SlotNode* released, std::uint32_t now) {
  // An event posted while this loop runs lands on the live stack, not in this chain, and waits for
  // the next update.
  for (EventRequest* n = r; n; n = n->next) {
    // The owner that posted it is gone.
    const engine::Emitter& e = slots_[n->slot];
    // Skips an index in this update's released chain, one whose count fell to 0 after that chain
    // was detached, and one that has since been handed to a new owner, which the generation shows.
    if (inChain(released, n->slot) || e.refCount.load(std::memory_order_acquire) == 0 ||
        e.generation.load(std::memory_order_relaxed) != n->generation)
      continue;
    slots_[n->slot].fire(*n->event, now);
  }
  RequestNodes::destroyChain(r);
}

void SoundEngine::applyEmitterParameters() {
  // Applied whatever the slot's count: a released slot forgets them as it turns free.
  EmitterParameterRequest* r = reversed(emitterParameterRequests_.detachAll());
  for (EmitterParameterRequest* n = r; n; n = n->next) {
    // A false result leaves the emitter unmarked, so it gets no notification for this request.
    if (!slots_[n->slot].parameters.set(n->parameter, n->value)) continue;
    markEmitterChanged(n->slot);
  }
  EmitterRequestNodes::destroyChain(r);
}

void SoundEngine::applyGameParameters() {
  // Oldest first matters when one parameter is set twice: with 0.2 queued before 0.7, the 0.7 is
  // written last and stays.
  GameParameterRequest* r = reversed(gameParameterRequests_.detachAll());
  for (GameParameterRequest* n = r; n; n = n->next) {
    // The range is enforced here and not when the request is queued. The parameter is marked even
    // if the clamped value equals the old one.
    n->parameter->value = n->parameter->clamp(n->value);
    markGameParameterChanged(n->parameter);
  }
  RequestNodes::destroyChain(r);
}

// Works from cause to effect: changed parameters mark their listeners, then dirty nodes are
// refreshed, then emitters are notified. Nodes queued by the first loop are thus handled in the
// same call.
void SoundEngine::refreshChangedValues() {
  while (!changedGameParameters_.empty()) {
    engine::GameParameter* p = changedGameParameters_.first()->owner();
    changedGameParameters_.remove(p);
    // The list holds char pointers; each entry is taken to be a ParamsModifierResource, so nothing
    // else may be registered there.
    for (const cstl::Pointer<char>& listener : p->listeners) listener.as<engine::ParamsModifierResource>()->markChanged();
  }
  while (!dirtyNodes_.empty()) {
    engine::ParamsModifierResource* node = dirtyNodes_.first()->owner();
    // Removed before the callback, so a node that is queued again during it is appended and comes
    // up once more in this loop. A callback that queued its own node every time would keep the
    // loop from ending.
    dirtyNodes_.remove(node);
    node->onParametersChanged();
  }
  while (!changedEmitters_.empty()) {
    engine::Emitter* e = changedEmitters_.first()->owner();
    changedEmitters_.remove(e);
    e->notifyParametersChanged();
  }
}

void SoundEngine::update() {
  // Without a project nothing is detached: requests and released indices stay queued, and no
  // released slot turns free.
  if (!project_) return;
  // Read once, so the events and the due actions of one update share the same time.
  std::uint32_t at = now();
  // Events before the released slots: an event whose slot is released
  // after this is still caught, in that chain or by its count. Released
  // slots stay aside until the end, so no index is handed out while this
  // update may still meet requests for its previous owner.
  EventRequest* events = reversed(eventRequests_.detachAll());
  SlotNode* released = releasedSlots_.detachAll();
  // Covers slots released off the engine's thread, which releaseEmitter left as they were. Those
  // released on it are reset a second time, so reset has to allow that.
  for (SlotNode* n = released; n; n = n->next) slots_[n->slot].reset();
  fireEvents(events, released, at);
  // Events come before values whatever the order of the calls: after setGameParameter and then
  // postEvent in one frame, the event still fires with the old value in place.
  applyEmitterParameters();
  applyGameParameters();
  for (std::uint32_t i = 0; i < slotCount_; ++i) {
    if (slots_[i].refCount.load(std::memory_order_acquire) <= 0 || inChain(released, static_cast<std::int32_t>(i)))
      continue;
    slots_[i].update();
    slots_[i].runDueActions(at);
  }
  // After the due actions, so that what they mark as changed is refreshed in this same update.
  refreshChangedValues();
  // Only the chain detached above is returned; an index released during this update waits for the
  // next one.
  returnSlots(released);
}

void SoundEngine::setEmitterPosition(std::int32_t slot, const float position[4], const float velocity[4]) {
  if (!isSlot(slot)) return;
  engine::Emitter& e = slots_[slot];
  // The size is taken from the member because position, as an array parameter, is only a pointer
  // here.
  std::memcpy(e.position, position, sizeof e.position);
  std::memcpy(e.velocity, velocity, sizeof e.velocity);
  e.positionSet = true;
  // The stored values alone would not reach instances that already exist, so each is told
  // directly. The list ends at its end() marker, not at null.
  for (engine::ResourceInstanceListItem* i = e.resourceInstances.first(); i != engine::ResourceInstanceList::end();
       i = i->next)
    i->owner()->setAttributes(position, velocity);
}

// The pool's hook can bring control here from inside a sound pool allocation on the engine's
// thread, so code there must not count on an idle instance surviving an allocation.
void SoundEngine::releaseIdleInstances() {
  for (std::uint32_t i = 0; i < slotCount_; ++i)
    if (slots_[i].refCount.load(std::memory_order_acquire) > 0) slots_[i].releaseIdleInstances();
}

std::uint32_t SoundEngine::countFreeEmitters() const {
  // Game thread: only create pops, so the chain stays while it is walked.
  std::uint32_t n = 0;
  for (void* node = freeSlots_.peek(); node; node = freeSlots_.next(node)) ++n;
  return n;
}

void SoundEngine::queueDirtyNode(engine::ParamsModifierResource* node) {
  // The item carries its own links, so appending it while it is linked would break the list; the
  // test also keeps each node to one entry.
  if (!node->isLinked()) dirtyNodes_.append(node);
}

void SoundEngine::markGameParameterChanged(engine::GameParameter* parameter) {
  if (!parameter->isLinked()) changedGameParameters_.append(parameter);
}

void SoundEngine::markEmitterChanged(std::int32_t slot) {
  if (!slots_[slot].isLinked()) changedEmitters_.append(&slots_[slot]);
}

std::uint32_t SoundEngine::now() const {
  // Unsigned subtraction stays right when the 32-bit clock wraps: with a start of 0xFFFFFFF0 and a
  // clock at 0x10 the result is 0x20, or 32 ms. Engine time itself wraps after about 49.7 days.
  return static_cast<std::uint32_t>(gTimeSource.load(std::memory_order_relaxed)()) - startTime_;
}

void SoundEngine::setTimeSource(TimeSource source) {
  // The source belongs to the process and not to an engine, so one set before create also supplies
  // the start time.
  gTimeSource.store(source ? source : &timer::getTimeMs, std::memory_order_relaxed);
}

void destroyEngine() {
  if (gEngine) mem::deleteFromPool(gEngine, memoryPool, mem::ownCodeAddress());
  gEngine = nullptr;
  // After the delete, because the destructor only puts its nodes on the allocators' free lists;
  // this hands them to the sound pool, which must still exist. Without an engine, only the purge
  // has work to do.
  purgePoolAllocators();
}

bool isEngineCreated() { return gEngine != nullptr; }
SoundEngine* getEngine() { return gEngine; }
void setBasePath(const char* path) { gEngine->setBasePath(path); }
void setAllocationPool(const mem::PoolRef& pool) { gEngine->setAllocationPool(pool); }
const mem::PoolRef& getEnginePool() { return gEngine->pool(); }
bool loadProject(const char* path) { return gEngine->loadProject(path); }
engine::SoundBank* loadBank(const char* path) { return gEngine->loadBank(path); }
void unloadBank(engine::SoundBank* bank) { gEngine->unloadBank(bank); }
void setProject(engine::Project* project) { gEngine->setProject(project); }
void clearEngine() { gEngine->clear(); }
void updateEngine() { gEngine->update(); }
void setGameParameter(engine::GameParameter* parameter, float value) { gEngine->setGameParameter(parameter, value); }
void setGameParameterByName(const char* name, float value) {
  // A name the project does not know, or a call without a project, finds nothing and is ignored.
  if (engine::GameParameter* p = gEngine->findGameParameter(name)) gEngine->setGameParameter(p, value);
}
void setEmitterParameter(std::int32_t slot, engine::GameParameter* parameter, float value) {
  gEngine->setEmitterParameter(slot, parameter, value);
}
void postEvent(std::int32_t slot, const engine::Event* event) { gEngine->postEvent(slot, event); }
engine::Event* findEvent(const char* name) { return gEngine->findEvent(name); }
engine::Event* findEventByHash(std::uint32_t hash) { return gEngine->findEventByHash(hash); }
engine::GameParameter* findGameParameter(const char* name) { return gEngine->findGameParameter(name); }
engine::GameParameter* findGameParameterByHash(std::uint32_t hash) { return gEngine->findGameParameterByHash(hash); }
SoundResource* getSoundResource(std::uint32_t resourceId) { return gEngine->getSoundResource(resourceId); }
std::int32_t createEmitter() { return gEngine->createEmitter(); }
std::int32_t addRefEmitter(std::int32_t slot) { return gEngine->addRefEmitter(slot); }
void releaseEmitter(std::int32_t slot) { gEngine->releaseEmitter(slot); }
void setEmitterPosition(std::int32_t slot, const float position[4], const float velocity[4]) {
  gEngine->setEmitterPosition(slot, position, velocity);
}
void queueDirtyNode(engine::ParamsModifierResource* node) { gEngine->queueDirtyNode(node); }
void markGameParameterChanged(engine::GameParameter* parameter) { gEngine->markGameParameterChanged(parameter); }
std::uint32_t countFreeEmitters() { return gEngine->countFreeEmitters(); }
void releaseIdleInstances() {
  if (gEngine && gEngine->onEngineThread()) gEngine->releaseIdleInstances();
}

}  // namespace sound
