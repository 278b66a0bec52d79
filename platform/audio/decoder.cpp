/*
 * Turns a sound file in memory into 16-bit frames by letting libsndfile read through callbacks
 * over a Range. open() fills range_, checks what libsndfile found and only then sets the channel
 * count, rate and length; read() and seek() work on the handle it leaves. libsndfile holds the
 * address of range_ while the handle is open, so the old handle is closed before range_ changes.
 */
#include "platform/audio/decoder.h"

#include <cmath>
#include <cstring>

#include <sndfile.h>

namespace platform::audio {

namespace {

using Range = Decoder::Range;

sf_count_t rangeLength(void* user) { return static_cast<Range*>(user)->size; }

// A position equal to the size is allowed and means the end; anything outside returns -1 and
// leaves the position alone. With 100 bytes, SEEK_END and -10 gives 90, while SEEK_END and 1 gives
// 101 and is refused.
sf_count_t rangeSeek(sf_count_t offset, int whence, void* user) {
  Range* r = static_cast<Range*>(user);
  sf_count_t base = whence == SEEK_CUR ? r->at : whence == SEEK_END ? r->size : 0;
  sf_count_t to = base + offset;
  if (to < 0 || to > r->size) return -1;
  r->at = to;
  return to;
}

sf_count_t rangeRead(void* out, sf_count_t count, void* user) {
  Range* r = static_cast<Range*>(user);
  if (count <= 0) return 0;
  // Near the end only the rest is copied: at 90 of 100 bytes a request for 4096 gets 10, and the
  // next one gets 0.
  sf_count_t n = r->size - r->at < count ? r->size - r->at : count;
  std::memcpy(out, r->bytes + r->at, static_cast<std::size_t>(n));
  r->at += n;
  return n;
}

sf_count_t rangeWrite(const void*, sf_count_t, void*) { return 0; }

sf_count_t rangeTell(void* user) { return static_cast<Range*>(user)->at; }

SNDFILE* asFile(void* f) { return static_cast<SNDFILE*>(f); }

}  // namespace

Decoder::~Decoder() { close(); }

bool Decoder::open(const void* bytes, std::size_t size) {
  close();
  if (!bytes || size == 0) {
    error_ = "the file is empty";
    return false;
  }
  range_ = Range{static_cast<const std::uint8_t*>(bytes), static_cast<std::int64_t>(size), 0};
  SF_VIRTUAL_IO io{rangeLength, rangeSeek, rangeRead, rangeWrite, rangeTell};
  // libsndfile wants the format field zero when it opens a file for reading.
  SF_INFO info{};
  SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, &range_);
  if (!file) {
    error_ = "not a sound file";
    return false;
  }
  // Stored before the checks, so that their close() releases the handle.
  file_ = file;
  if (info.channels < 1 || info.channels > kMaxChannels) {
    close();
    error_ = "a sound of more than two channels";
    return false;
  }
  if (info.samplerate <= 0 || info.frames <= 0) {
    close();
    error_ = "a sound without frames";
    return false;
  }
  channels_ = info.channels;
  rate_ = info.samplerate;
  frames_ = static_cast<std::uint64_t>(info.frames);
  return true;
}

void Decoder::close() {
  if (file_) sf_close(asFile(file_));
  file_ = nullptr;
  channels_ = 0;
  rate_ = 0;
  frames_ = 0;
}

// Every format is read as floats and rounded to 16 bits as the reference
// Vorbis decoder does; 16-bit files come back exactly, float files scaled.
std::size_t Decoder::read(std::int16_t* out, std::size_t frames) {
  if (!file_ || frames == 0) return 0;
  constexpr std::size_t kChunkSamples = 4096;
  float chunk[kChunkSamples];
  // 4096 frames for mono, 2048 for stereo. open() refuses a channel count below one, so the
  // division is defined.
  std::size_t perChunk = kChunkSamples / static_cast<std::size_t>(channels_);
  std::size_t done = 0;
  while (done < frames) {
    std::size_t want = frames - done < perChunk ? frames - done : perChunk;
    sf_count_t n = sf_readf_float(asFile(file_), chunk, static_cast<sf_count_t>(want));
    if (n <= 0) break;
    std::size_t samples = static_cast<std::size_t>(n) * static_cast<std::size_t>(channels_);
    std::int16_t* to = out + done * static_cast<std::size_t>(channels_);
    for (std::size_t i = 0; i < samples; ++i) {
      // A float file may hold NaN, which has no 16-bit value: the data ends there.
      if (std::isnan(chunk[i])) {
        error_ = "a sample that is not a number";
        // i counts samples, not frames: in stereo i = 5 lies in the third frame, so two whole
        // frames of this chunk are reported.
        return done + i / static_cast<std::size_t>(channels_);
      }
      // 0.5 becomes 16384 and -1.0 becomes -32768, but 1.0 becomes 32768 and is clipped to 32767.
      // The clipping comes before the cast, which is undefined for values out of range.
      float v = std::floor(chunk[i] * 32768.0f + 0.5f);
      to[i] = static_cast<std::int16_t>(v > 32767.0f ? 32767.0f : v < -32768.0f ? -32768.0f : v);
    }
    done += static_cast<std::size_t>(n);
    if (static_cast<std::size_t>(n) < want) break;
  }
  // A short read is also how a sound ends normally, so only libsndfile's own error state sets the
  // text.
  if (done < frames && sf_error(asFile(file_)) != SF_ERR_NO_ERROR) error_ = "the sound data is corrupt";
  return done;
}

bool Decoder::seek(std::uint64_t frame) {
  // Seeking to frames_ itself is accepted and puts the position at the end.
  if (!file_ || frame > frames_) return false;
  return sf_seek(asFile(file_), static_cast<sf_count_t>(frame), SEEK_SET) == static_cast<sf_count_t>(frame);
}

}  // namespace platform::audio
