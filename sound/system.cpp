/*
 * Owns the process-wide sound state: a pool built over the caller's host pool, the device
 * allocated from it, and a copy of the device path kept in the same pool. createSystem makes the
 * pool first because the device needs it, and publishes the device once init has succeeded. The
 * free functions then forward to that device, and do nothing or return null without one.
 * destroySystem runs the other way round, since the device and the path must be given back while
 * the pool still stands.
 */
#include "sound/system.h"

#include <cstring>
#include <new>

#include "core/mem/allocation.h"
#include "core/mem/pool_resources_holder.h"
#include "sound/null/null_sound_device.h"
#include "sound/pool_allocator.h"
#include "sound/proxy_pool.h"
#include "sound/openal/openal_device.h"

namespace sound {

// Empty until createSystem; its destructor lets the pool go at exit.
mem::PoolRef memoryPool;

namespace {

System* gDevice = nullptr;
char* gDevicePath = nullptr;

struct PoolBlock {
  alignas(16) unsigned char pool[sizeof(ProxyPool)];
  alignas(16) unsigned char holder[sizeof(mem::detail::PRH_SingleAllocationFromHostPool)];
};

// The pool object and the holder share one host block; the holder is given that block and the
// host, so both parts go back as a single allocation.
bool makePool(const mem::PoolRef& host) {
  if (!host) return false;
  void* block = host->allocate(sizeof(PoolBlock), 16, MEM_CALLER_ADDRESS(), mem::kKindRaw);
  if (!block) return false;
  auto* b = static_cast<PoolBlock*>(block);
  auto* pool = new (b->pool) ProxyPool(host);
  memoryPool.reset(pool);
  auto* holder = new (b->holder) mem::detail::PRH_SingleAllocationFromHostPool(block, host, mem::kKindRaw);
  pool->setResourcesHolder(holder);
  return true;
}

template <typename Device>
System* makeDevice() {
  return new (MEM_NEW_IN(memoryPool), alignof(Device)) Device();
}

}  // namespace

bool createSystem(const mem::PoolRef& host, std::int32_t kind) {
  if (!makePool(host)) return false;
  System* device = nullptr;
  if (kind == kOutputDevice)
    device = makeDevice<win32::fmod::Win32FmodDevice>();
  else if (kind == kSilentDevice)
    device = makeDevice<null::NullSoundDevice>();
  else
    return false;
  if (!device) return false;
  if (!device->init()) {
    mem::deleteFromPool(device, memoryPool, mem::ownCodeAddress());
    return false;
  }
  gDevice = device;
  return true;
}

void destroySystem() {
  if (gDevice) mem::deleteFromPool(gDevice, memoryPool, mem::ownCodeAddress());
  gDevice = nullptr;
  setDevicePath(nullptr);
  purgePoolAllocators();
  memoryPool.reset();
}

bool isDeviceCreated() { return gDevice != nullptr; }
System* currentDevice() { return gDevice; }

void updateDevice(float seconds) {
  if (gDevice) gDevice->update(seconds);
}

SoundListener* getListener() { return gDevice ? gDevice->getListener() : nullptr; }

RollOffCurve* createRollOffCurve() { return gDevice ? gDevice->createRollOffCurve() : nullptr; }

const mem::PoolRef& getMemoryPool() { return memoryPool; }

void setDevicePath(const char* path) {
  if (gDevicePath) mem::deallocate(gDevicePath, memoryPool, mem::ownCodeAddress(), mem::kKindRaw);
  gDevicePath = nullptr;
  if (!path || !memoryPool) return;
  std::size_t n = std::strlen(path);
  // Drops one trailing slash, so "/data/" is stored as "/data". A file name must bring its own
  // leading slash, since joinDevicePath puts none between the two.
  if (n > 0 && path[n - 1] == '/') --n;
  gDevicePath = static_cast<char*>(memoryPool->allocate(n + 1, 4, MEM_CALLER_ADDRESS(), mem::kKindRaw));
  if (!gDevicePath) return;
  std::memcpy(gDevicePath, path, n);
  gDevicePath[n] = '\0';
}

const char* getDevicePath() { return gDevicePath; }

const char* joinDevicePath(const char* fileName, char out[kFileNameCapacity]) {
  if (!fileName) return nullptr;
  std::size_t head = gDevicePath ? std::strlen(gDevicePath) : 0;
  std::size_t tail = std::strlen(fileName);
  // The terminator needs a byte too: 500 plus 11 characters fit the 512, 500 plus 12 do not.
  if (head + tail >= kFileNameCapacity) return nullptr;
  if (head) std::memcpy(out, gDevicePath, head);
  std::memcpy(out + head, fileName, tail + 1);
  return out;
}

const char* resolveSoundFileName(const char* fileName, char out[kFileNameCapacity]) {
  const char* joined = joinDevicePath(fileName, out);
  if (!joined) return nullptr;
  // strlen(joined) bytes from the second character on are the rest of the name and its terminator;
  // memmove, because the ranges overlap.
  if (joined[0] == '/') std::memmove(out, joined + 1, std::strlen(joined));
  return out;
}

}  // namespace sound
