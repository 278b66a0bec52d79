#include "sound/openal/deferred_caller.h"

#include "core/mem/allocation.h"
#include "core/net/rpc/buffer.h"
#include "sound/openal/base_sound_instance.h"
#include "sound/openal/openal_device.h"

namespace sound::win32::fmod {

namespace {

std::uint8_t* takeBuffer() {
  return static_cast<std::uint8_t*>(
      mem::allocateArray(DeferredCaller::kBufferSize, mem::kPool, mem::ownCodeAddress(), mem::getSystemDefaultPool(), 1));
}

}  // namespace

DeferredCaller::DeferredCaller()
    : buffer_(takeBuffer()), group_(1, buffer_, buffer_ ? kBufferSize : 0) {
  if (!buffer_ || !joinGroup(group_)) return;
  // The device's thread drains from now on, so a full buffer is drained on
  // that thread instead of waiting for a drain that would never come.
  group_.dispatchPending();
}

DeferredCaller::~DeferredCaller() {
  leaveGroup();
  if (buffer_) mem::deallocate(buffer_, mem::getSystemDefaultPool(), mem::ownCodeAddress(), mem::kKindArray);
}

bool DeferredCaller::postChannelEnd(std::uint64_t voiceHandle) {
  // The handle travels in the pointer's bits: it means something only here.
  net::rpc::RawPointer voice{reinterpret_cast<void*>(static_cast<std::uintptr_t>(voiceHandle))};
  return endCallback_.call(voice, true, net::rpc::ManagerBuffer::instance());
}

void DeferredCaller::fmodChannelEndCallback(net::rpc::RawPointer voice, bool notify) {
  Win32FmodDevice* device = Win32FmodDevice::instance();
  auto handle = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(voice.address));
  if (FmodBaseSoundInstance* v = device ? device->findVoice(handle) : nullptr) v->onChannelEnd(notify);
}

}  // namespace sound::win32::fmod
