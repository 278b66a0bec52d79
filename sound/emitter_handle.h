#pragma once

#include <cstdint>

namespace sound {

// The emitter a game object embeds: made on first use, released with the
// handle. Copies share one emitter by its references. Game thread only.
class EmitterHandle {
 public:
  EmitterHandle();
  EmitterHandle(const EmitterHandle& other);
  EmitterHandle& operator=(const EmitterHandle& other);
  ~EmitterHandle();

  void release();
  // True when the handle has an emitter, made now if need be.
  bool ensure();
  void swap(EmitterHandle& other);

  // -1: no emitter could be made; else 0, queued when the name is known.
  int postEvent(const char* name);
  int postEventByHash(std::uint32_t hash);
  // -1: no emitter could be made; 0: the name is unknown, nothing queued.
  int setGameParameter(const char* name, float value);
  int setGameParameterByHash(std::uint32_t hash, float value);
  // -1 when no emitter could be made, else 0.
  int setPosition(const float position[4], const float velocity[4]);

  std::int32_t id() const { return id_; }

 private:
  std::int32_t id_ = -1;
};

// Handles alive in the process.
std::int32_t getEmitterHandleCount();

}  // namespace sound
