/*
 * Ties an emitter id of the sound engine to the lifetime of a handle. The id stays -1 until ensure
 * makes an emitter, which copying and every post or set call do first. Each copy adds a reference
 * and release gives one back. Calls by name hash the name and go on to the ByHash versions.
 */
#include "sound/emitter_handle.h"

#include <atomic>
#include <utility>

#include "sound/engine/hash_name.h"
#include "sound/sound_engine.h"

namespace sound {

namespace {
std::atomic<std::int32_t> gHandleCount{0};
}  // namespace

EmitterHandle::EmitterHandle() { gHandleCount.fetch_add(1, std::memory_order_relaxed); }

// Delegating to the default constructor counts the copy once and starts it at -1.
EmitterHandle::EmitterHandle(const EmitterHandle& other) : EmitterHandle() {
  // A source without an emitter gets one here, so both share it.
  const_cast<EmitterHandle&>(other).ensure();
  id_ = other.id_;
  if (id_ != -1) addRefEmitter(id_);
}

EmitterHandle& EmitterHandle::operator=(const EmitterHandle& other) {
  // Without this test a self-assignment would release its own emitter and then make a different
  // one.
  if (this == &other) return *this;
  release();
  const_cast<EmitterHandle&>(other).ensure();
  id_ = other.id_;
  if (id_ != -1) addRefEmitter(id_);
  return *this;
}

EmitterHandle::~EmitterHandle() {
  gHandleCount.fetch_sub(1, std::memory_order_relaxed);
  release();
}

void EmitterHandle::release() {
  if (id_ == -1) return;
  // A handle may outlive the level's engine; its slot went with it.
  if (isEngineCreated()) releaseEmitter(id_);
  // Back at -1, a second release does nothing and a later ensure may make a new emitter.
  id_ = -1;
}

bool EmitterHandle::ensure() {
  if (id_ == -1 && isEngineCreated()) id_ = createEmitter();
  return id_ != -1;
}

// Both references merely change hands, so no count needs adjusting.
void EmitterHandle::swap(EmitterHandle& other) { std::swap(id_, other.id_); }

int EmitterHandle::postEvent(const char* name) { return postEventByHash(engine::hashName(name)); }

int EmitterHandle::postEventByHash(std::uint32_t hash) {
  if (!ensure()) return -1;
  // An unknown event is skipped but still returns 0, and the emitter made above stays.
  if (const engine::Event* e = findEventByHash(hash)) sound::postEvent(id_, e);
  return 0;
}

int EmitterHandle::setGameParameter(const char* name, float value) {
  return setGameParameterByHash(engine::hashName(name), value);
}

int EmitterHandle::setGameParameterByHash(std::uint32_t hash, float value) {
  if (!ensure()) return -1;
  engine::GameParameter* p = findGameParameterByHash(hash);
  if (!p) return 0;
  setEmitterParameter(id_, p, value);
  return 0;
}

int EmitterHandle::setPosition(const float position[4], const float velocity[4]) {
  if (!ensure()) return -1;
  setEmitterPosition(id_, position, velocity);
  return 0;
}

std::int32_t getEmitterHandleCount() { return gHandleCount.load(std::memory_order_relaxed); }

}  // namespace sound
