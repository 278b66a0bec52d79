#pragma once

#include <cstddef>
#include <cstdint>

#include "core/mem/pool.h"

// The sound device behind one interface, the sound pool every sound object
// comes from, and the process-wide accessors. Game thread only, but for the
// pool, which any thread may allocate from.
namespace sound {

class RollOffCurve;
class SoundListener;
class SoundResource;

// A sound device. The output device and the silent device implement it.
class System {
 public:
  virtual ~System() = default;
  // Whether the device started; called once right after construction.
  virtual bool init() = 0;
  // Once a frame with the frame's time in seconds.
  virtual void update(float seconds) = 0;
  // kind 0 keeps the decoded file in memory, 1 and 2 stream it; null for other kinds.
  virtual SoundResource* createSoundResource(const char* fileName, std::int32_t kind) = 0;
  // Null when the device has no listener.
  virtual SoundListener* getListener() = 0;
  virtual RollOffCurve* createRollOffCurve() = 0;
};

// The 3D listener, in the game's coordinates.
class SoundListener {
 public:
  virtual ~SoundListener() = default;
  virtual void setAttributes(const float position[3], const float velocity[3], const float forward[3],
                             const float up[3]) = 0;
};

enum DeviceKind : std::int32_t { kSilentDevice = 0, kOutputDevice = 1 };

// Makes the sound pool over the host and the device of that kind; true when the
// device started. The pool stays even when no device does.
bool createSystem(const mem::PoolRef& host, std::int32_t kind);
void destroySystem();
bool isDeviceCreated();
void updateDevice(float seconds);
SoundListener* getListener();
RollOffCurve* createRollOffCurve();

// The sound pool's counted reference (null before createSystem).
extern mem::PoolRef memoryPool;
const mem::PoolRef& getMemoryPool();

// The folder of the sound files, kept without its final "/".
void setDevicePath(const char* path);
const char* getDevicePath();

// Sound file names fit this buffer, terminator included; longer ones are refused.
inline constexpr std::size_t kFileNameCapacity = 512;
// The device path followed by the name, or the name itself when no path is set;
// null when that does not fit the buffer.
const char* joinDevicePath(const char* fileName, char out[kFileNameCapacity]);
// The joined name without a leading "/", as the sound files are named in the tree.
const char* resolveSoundFileName(const char* fileName, char out[kFileNameCapacity]);

// The device that createSystem started, or null.
System* currentDevice();

}  // namespace sound
