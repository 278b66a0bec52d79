/*
 * Loads a whole sound file into one output buffer. DecodedSound::open() reads the file, decodes
 * every frame to 16-bit samples in a temporary block, mixes stereo down for 3D use and fills the
 * buffer; a failed read, decode or fill gives null.
 */
#include "sound/openal/decoded_sound.h"

#include <new>

#include "core/log/log_sink.h"
#include "core/mem/allocation.h"
#include "platform/audio/decoder.h"
#include "sound/system.h"
#include "sound/openal/sound_file.h"

namespace sound::win32::fmod {

// Each write lands at or before the pair being read, so unread samples are not overwritten. The
// sum is formed as int: 30000 and 30000 give 60000, then 30000, without overflowing 16 bits.
void downmixToMono(std::int16_t* samples, std::size_t frames) {
  for (std::size_t i = 0; i < frames; ++i)
    samples[i] = static_cast<std::int16_t>((samples[2 * i] + samples[2 * i + 1]) / 2);
}

DecodedSound* DecodedSound::open(const char* fileName, bool is3D) {
  SoundFile file;
  if (!file.read(fileName)) return nullptr;
  platform::audio::Decoder decoder;
  if (!decoder.open(file.bytes(), file.size())) {
    vel::logSinkf(vel::MSG_ERROR, "sound", "Sound file %s refused: %s", file.path(), decoder.errorText());
    return nullptr;
  }
  const mem::PoolRef& pool = getMemoryPool();
  std::uint64_t frames = decoder.frames();
  int channels = decoder.channels();
  std::size_t bytes = mem::arrayBytes(static_cast<std::size_t>(frames) * channels, sizeof(std::int16_t));
  auto* pcm = static_cast<std::int16_t*>(pool->allocate(bytes, 16, mem::ownCodeAddress(), mem::kKindRaw));
  if (!pcm) {
    vel::logSinkf(vel::MSG_ERROR, "sound", "Sound file %s refused: out of memory", file.path());
    return nullptr;
  }
  std::size_t got = decoder.read(pcm, static_cast<std::size_t>(frames));
  DecodedSound* sound = nullptr;
  // A decode that falls short refuses the whole sound, so a buffer is filled only with the full
  // frame count.
  if (got != frames) {
    vel::logSinkf(vel::MSG_ERROR, "sound", "Sound file %s refused: %s", file.path(), *decoder.errorText() ? decoder.errorText() : "it ends early");
  } else {
    if (is3D && channels == 2) {
      downmixToMono(pcm, got);
      channels = 1;
    }
    sound = new (MEM_NEW_IN(pool), alignof(DecodedSound)) DecodedSound();
    if (sound && !sound->buffer_.fill(pcm, got, channels, decoder.rate())) {
      vel::logSinkf(vel::MSG_ERROR, "sound", "Sound file %s refused by the output", file.path());
      sound->release();
      sound = nullptr;
    }
  }
  // Once the block is allocated no path returns early, so it is freed here on success and failure
  // alike.
  pool->free(pcm, mem::ownCodeAddress(), mem::kKindRaw);
  return sound;
}

void DecodedSound::release() { mem::deleteFromPool(this, getMemoryPool(), mem::ownCodeAddress()); }

std::uint32_t DecodedSound::lengthMs() const {
  // 22050 frames at 44100 Hz give 500 ms; a rate of 0 gives 0 instead of a division by zero.
  return rate() > 0 ? static_cast<std::uint32_t>(frames() * 1000 / static_cast<std::uint64_t>(rate())) : 0;
}

}  // namespace sound::win32::fmod
