/*
 * Drives the sound output once per update: the voices advance first, then the output, then the
 * channels are polled and the queued end notices delivered. The voices share a fixed array of
 * channels, and when none is free the quietest is taken from its owner. A handle made of slot
 * index and generation stands for a voice in queued notices, so a notice for a voice deleted
 * meanwhile finds nothing. The deferred calls and the listener reach the device through one global
 * pointer.
 */
#include "sound/openal/openal_device.h"

#include <cstring>
#include <new>

#include "core/log/log_sink.h"
#include "core/mem/allocation.h"
#include "sound/openal/openal_roll_off_curve.h"
#include "sound/openal/memory_sound_resource.h"
#include "sound/openal/streamed_sound_resource.h"

namespace sound::win32::fmod {

namespace {

Win32FmodDevice* gDevice = nullptr;

FmodBaseSoundInstance* voiceOf(LiveVoiceItem* item) { return static_cast<FmodBaseSoundInstance*>(item->owner()); }

// A resource made from a name keeps its own copy of the name right behind it.
template <typename Resource>
Resource* makeNamedResource(const char* fileName) {
  std::size_t n = std::strlen(fileName);
  // One block holds the object, the name and its terminator, so both go together.
  // MemorySoundResource tells such a resource by its name pointer being this + 1.
  void* block = getMemoryPool()->allocate(sizeof(Resource) + n + 1, alignof(Resource), mem::ownCodeAddress(),
                                          mem::kKindObject);
  if (!block) return nullptr;
  char* name = static_cast<char*>(block) + sizeof(Resource);
  std::memcpy(name, fileName, n + 1);
  return new (block) Resource(name);
}

}  // namespace

Win32FmodDevice::Win32FmodDevice() {
  // Set before anything can fail, so instance() returns the device even when the output did not
  // start; init() reports that case.
  gDevice = this;
  if (!deferred_.ready()) {
    vel::logSinkf(vel::MSG_ERROR, "sound", "Sound output not started: no deferred-call buffer");
    return;
  }
  started_ = output_.open();
  if (!started_) vel::logSinkf(vel::MSG_ERROR, "sound", "Sound output not started: %s", output_.errorText());
}

Win32FmodDevice::~Win32FmodDevice() {
  for (Channel& c : channels_) c.finish();
  if (gDevice == this) gDevice = nullptr;
}

Win32FmodDevice* Win32FmodDevice::instance() { return gDevice; }

void Win32FmodDevice::update(float seconds) {
  // cursor_ holds the next voice while this one updates, and removeVoice moves it on if that next
  // voice is deleted. A voice can therefore delete itself or its neighbour without breaking the
  // walk.
  for (LiveVoiceItem* item = voices_.first(); item != LiveList::end(); item = cursor_) {
    cursor_ = item->next;
    voiceOf(item)->update(seconds);
  }
  cursor_ = nullptr;
  // From here to the end of the drain, channelEnded queues its notices. Ends caused by the voice
  // updates above are still told at once, with false.
  inUpdate_ = true;
  output_.advance(seconds);
  pollChannels();
  deferred_.dispatchPending();
  inUpdate_ = false;
}

// In voice order, so the ends one update finds are told in that order.
void Win32FmodDevice::pollChannels() {
  for (LiveVoiceItem* item = voices_.first(); item != LiveList::end(); item = cursor_) {
    cursor_ = item->next;
    Channel* channel = voiceOf(item)->channel();
    if (channel && !channel->poll(listenerPosition_)) channelEnded(*channel);
  }
  cursor_ = nullptr;
}

// The order matters: the owner is read before finish(), and onChannelEnd comes last, after
// finish() and loseChannel().
void Win32FmodDevice::channelEnded(Channel& channel) {
  FmodBaseSoundInstance* voice = channel.owner();
  channel.finish();
  if (!voice) return;
  voice->loseChannel();
  if (!inUpdate_) {
    voice->onChannelEnd(false);
    return;
  }
  if (deferred_.postChannelEnd(handleOf(voice))) return;
  // Not even our own drain can make room: the voice hears of it now.
  voice->onChannelEnd(true);
}

// The first free channel in array order wins. With all in use, the strict comparison keeps the
// earlier of two equals: gains 0.5, 0.2, 0.2 give up the second channel.
Channel* Win32FmodDevice::acquireChannel() {
  Channel* quietest = nullptr;
  for (Channel& c : channels_) {
    if (!c.inUse()) return &c;
    if (!quietest || c.effectiveGain() < quietest->effectiveGain()) quietest = &c;
  }
  channelEnded(*quietest);
  return quietest;
}

std::uint32_t Win32FmodDevice::channelsInUse() const {
  std::uint32_t n = 0;
  for (const Channel& c : channels_) n += c.inUse() ? 1 : 0;
  return n;
}

// The returned index is what removeVoice and handleOf expect back from voice->handleIndex(). Freed
// slots are reused, last freed first, and keep their raised generation.
std::uint32_t Win32FmodDevice::addVoice(FmodBaseSoundInstance* voice) {
  voices_.append(voice);
  std::uint32_t index;
  if (!freeHandles_.empty()) {
    index = freeHandles_.back();
    freeHandles_.pop_back();
  } else {
    index = static_cast<std::uint32_t>(handles_.size());
    handles_.push_back(HandleSlot{});
  }
  handles_[index].voice = voice;
  return index;
}

void Win32FmodDevice::removeVoice(FmodBaseSoundInstance* voice) {
  LiveVoiceItem* item = voice;
  // Read while the item is still linked, to keep a running walk off the removed voice.
  if (cursor_ == item) cursor_ = item->next;
  if (item->isLinked()) voices_.remove(item);
  std::uint32_t index = voice->handleIndex();
  // The slot must still hold this voice, so a repeated removal cannot free the index twice.
  // Raising the generation makes handles already given out fail in findVoice.
  if (index < handles_.size() && handles_[index].voice == voice) {
    handles_[index].voice = nullptr;
    ++handles_[index].generation;
    freeHandles_.push_back(index);
  }
}

std::uint64_t Win32FmodDevice::handleOf(const FmodBaseSoundInstance* voice) const {
  std::uint32_t index = voice->handleIndex();
  // Generation in the high half, index in the low: index 5 of generation 2 gives
  // 0x0000000200000005.
  return static_cast<std::uint64_t>(handles_[index].generation) << 32 | index;
}

FmodBaseSoundInstance* Win32FmodDevice::findVoice(std::uint64_t handle) const {
  auto index = static_cast<std::uint32_t>(handle);
  auto generation = static_cast<std::uint32_t>(handle >> 32);
  if (index >= handles_.size() || handles_[index].generation != generation) return nullptr;
  return handles_[index].voice;
}

void Win32FmodDevice::setListener(const float position[3], const float velocity[3], const float forward[3],
                                  const float up[3]) {
  for (int i = 0; i < 3; ++i) listenerPosition_[i] = position[i];
  output_.setListener(position, velocity, forward, up);
}

SoundResource* Win32FmodDevice::createSoundResource(const char* fileName, std::int32_t kind) {
  if (!fileName) return nullptr;
  // Kind 0 is decoded once and shared, kinds 1 and 2 are streamed by each voice, and other values
  // give null.
  if (kind == 0) return makeNamedResource<MemorySoundResource>(fileName);
  if (kind == 1 || kind == 2) return makeNamedResource<StreamedSoundResource>(fileName);
  return nullptr;
}

RollOffCurve* Win32FmodDevice::createRollOffCurve() {
  return new (MEM_NEW_IN(getMemoryPool()), alignof(FmodRollOffCurve)) FmodRollOffCurve();
}

}  // namespace sound::win32::fmod
