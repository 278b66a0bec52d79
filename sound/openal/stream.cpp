/*
 * Plays a file through a voice by decoding it into a few blocks that are queued, played, taken
 * back and filled again. After open, start or seek empties the voice's queue and fills it, and
 * refill keeps it supplied. queue_ mirrors the voice's queue, which lets position turn the voice's
 * offset into a frame of the file. Once drained_ is set, nothing more is decoded until start, seek
 * or setLoopCount clears it.
 */
#include "sound/openal/stream.h"

#include <new>

#include "core/log/log_sink.h"
#include "core/mem/allocation.h"
#include "platform/audio/voice.h"
#include "sound/system.h"
#include "sound/openal/decoded_sound.h"

namespace sound::win32::fmod {

Stream* Stream::open(const char* fileName, bool is3D) {
  const mem::PoolRef& pool = getMemoryPool();
  Stream* s = new (MEM_NEW_IN(pool), alignof(Stream)) Stream();
  if (!s) return nullptr;
  if (!s->file_.read(fileName)) {
    s->release();
    return nullptr;
  }
  if (!s->decoder_.open(s->file_.bytes(), s->file_.size())) {
    vel::logSinkf(vel::MSG_ERROR, "sound", "Sound file %s refused: %s", s->file_.path(), s->decoder_.errorText());
    s->release();
    return nullptr;
  }
  s->mono_ = is3D && s->decoder_.channels() == 2;
  // Sized for the file's own channels even when mono_ is set, as the mix happens after decoding.
  // Stereo takes 16384 * 2 * 2 = 65536 bytes.
  std::size_t bytes = kBlockFrames * static_cast<std::size_t>(s->decoder_.channels()) * sizeof(std::int16_t);
  s->scratch_ = static_cast<std::int16_t*>(pool->allocate(bytes, 16, mem::ownCodeAddress(), mem::kKindRaw));
  if (!s->scratch_) {
    vel::logSinkf(vel::MSG_ERROR, "sound", "Sound file %s refused: out of memory", s->file_.path());
    s->release();
    return nullptr;
  }
  return s;
}

void Stream::release() {
  if (scratch_) getMemoryPool()->free(scratch_, mem::ownCodeAddress(), mem::kKindRaw);
  scratch_ = nullptr;
  mem::deleteFromPool(this, getMemoryPool(), mem::ownCodeAddress());
}

std::uint32_t Stream::lengthMs() const {
  // Multiplying first keeps the fraction of a second: 66150 frames at 44100 give 1500 ms.
  return rate() > 0 ? static_cast<std::uint32_t>(frames() * 1000 / static_cast<std::uint64_t>(rate())) : 0;
}

void Stream::start(platform::audio::Voice& voice, std::int32_t loopCount) {
  voice.clear();
  queued_ = 0;
  passesLeft_ = loopCount;
  drained_ = false;
  at_ = 0;
  decoder_.rewind();
  queueFree(voice);
}

void Stream::setLoopCount(platform::audio::Voice& voice, std::int32_t loopCount) {
  passesLeft_ = loopCount;
  drained_ = false;
  queueFree(voice);
}

bool Stream::decodeInto(Block& block) {
  if (drained_) return false;
  std::size_t n = decoder_.read(scratch_, kBlockFrames);
  // The pass is over. A positive count is spent by one, while -1 is left alone and loops without
  // end. If the rewound decoder yields nothing either, the stream counts as drained instead of
  // trying again.
  if (n == 0 && passesLeft_ != 0 && decoder_.rewind()) {
    if (passesLeft_ > 0) --passesLeft_;
    at_ = 0;
    n = decoder_.read(scratch_, kBlockFrames);
  }
  if (n == 0) {
    drained_ = true;
    return false;
  }
  int channels = decoder_.channels();
  if (mono_) {
    downmixToMono(scratch_, n);
    channels = 1;
  }
  block.start = at_;
  at_ += n;
  if (block.buffer.fill(scratch_, n, channels, decoder_.rate())) return true;
  vel::logSinkf(vel::MSG_ERROR, "sound", "Sound file %s: the output refuses its samples", file_.path());
  drained_ = true;
  return false;
}

void Stream::queueFree(platform::audio::Voice& voice) {
  // Only blocks absent from queue_ are filled, since the voice may still be playing the others.
  for (std::size_t b = 0; b < kBlocks && queued_ < kBlocks; ++b) {
    bool inQueue = false;
    for (std::size_t i = 0; i < queued_; ++i) inQueue = inQueue || queue_[i] == b;
    if (inQueue) continue;
    if (!decodeInto(blocks_[b])) return;
    voice.queue(blocks_[b].buffer);
    queue_[queued_++] = b;
  }
}

void Stream::refill(platform::audio::Voice& voice) {
  std::uint32_t ids[kBlocks];
  std::size_t taken = voice.unqueueFinished(ids, kBlocks);
  if (taken > queued_) taken = queued_;
  // Moves the unplayed blocks to the front: with 2, 3, 0, 1 queued and two taken, 0, 1 remain and
  // blocks 2 and 3 are filled next.
  for (std::size_t i = taken; i < queued_; ++i) queue_[i - taken] = queue_[i];
  queued_ -= taken;
  queueFree(voice);
}

std::uint64_t Stream::position(const platform::audio::Voice& voice) const {
  std::uint64_t offset = voice.sampleOffset();
  for (std::size_t i = 0; i < queued_; ++i) {
    const Block& b = blocks_[queue_[i]];
    // Each block knows its start, so a loop inside the queue is handled: with a 10000-frame block
    // from 90000 followed by one from 0, offset 12000 is frame 2000.
    if (offset < b.buffer.frames()) return b.start + offset;
    offset -= b.buffer.frames();
  }
  return at_ < frames() ? at_ : 0;
}

bool Stream::seek(platform::audio::Voice& voice, std::uint64_t frame) {
  // Checked before the queue is cleared, so a refused seek leaves the queued blocks in place.
  if (frame >= frames() || !decoder_.seek(frame)) return false;
  voice.clear();
  queued_ = 0;
  drained_ = false;
  at_ = frame;
  queueFree(voice);
  return true;
}

}  // namespace sound::win32::fmod
