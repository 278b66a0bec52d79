/*
 * Encodes 16-bit frames into a byte vector, with libsndfile writing through callbacks onto a Sink,
 * which pairs the caller's vector with a position. A WAV header holds lengths that are known only
 * at the end, so the callbacks must allow going back over bytes already written. The result counts
 * only once sf_close() has succeeded, and a failed encode leaves the vector empty.
 */
#include "platform/audio/encoder.h"

#include <cstring>

#include <sndfile.h>

namespace platform::audio {

namespace {

struct Sink {
  std::vector<std::uint8_t>* bytes;
  sf_count_t at;
};

sf_count_t sinkLength(void* user) { return static_cast<sf_count_t>(static_cast<Sink*>(user)->bytes->size()); }

sf_count_t sinkSeek(sf_count_t offset, int whence, void* user) {
  Sink* s = static_cast<Sink*>(user);
  sf_count_t size = static_cast<sf_count_t>(s->bytes->size());
  sf_count_t base = whence == SEEK_CUR ? s->at : whence == SEEK_END ? size : 0;
  // A position past the end is accepted; a later write there fills the gap with zeros through
  // resize().
  if (base + offset < 0) return -1;
  s->at = base + offset;
  return s->at;
}

sf_count_t sinkRead(void* out, sf_count_t count, void* user) {
  Sink* s = static_cast<Sink*>(user);
  sf_count_t size = static_cast<sf_count_t>(s->bytes->size());
  if (count <= 0 || s->at >= size) return 0;
  sf_count_t n = size - s->at < count ? size - s->at : count;
  std::memcpy(out, s->bytes->data() + s->at, static_cast<std::size_t>(n));
  s->at += n;
  return n;
}

sf_count_t sinkWrite(const void* data, sf_count_t count, void* user) {
  Sink* s = static_cast<Sink*>(user);
  if (count <= 0) return 0;
  std::size_t end = static_cast<std::size_t>(s->at + count);
  // Grows only when the write ends past the current size: 4 bytes rewritten at offset 4 of a
  // 100-byte file leave it at 100.
  if (s->bytes->size() < end) s->bytes->resize(end);
  std::memcpy(s->bytes->data() + s->at, data, static_cast<std::size_t>(count));
  s->at += count;
  return count;
}

sf_count_t sinkTell(void* user) { return static_cast<Sink*>(user)->at; }

}  // namespace

bool encode(FileFormat format, const std::int16_t* samples, std::size_t frames, int channels, int rate,
            std::vector<std::uint8_t>& out) {
  out.clear();
  if (!samples || frames == 0 || channels < 1 || channels > 2 || rate <= 0) return false;
  SF_INFO info{};
  info.channels = channels;
  info.samplerate = rate;
  info.format = format == FileFormat::kWav16 ? (SF_FORMAT_WAV | SF_FORMAT_PCM_16) : (SF_FORMAT_OGG | SF_FORMAT_VORBIS);
  Sink sink{&out, 0};
  SF_VIRTUAL_IO io{sinkLength, sinkSeek, sinkRead, sinkWrite, sinkTell};
  SNDFILE* file = sf_open_virtual(&io, SFM_WRITE, &info, &sink);
  if (!file) return false;
  sf_count_t written = sf_writef_short(file, samples, static_cast<sf_count_t>(frames));
  bool ok = written == static_cast<sf_count_t>(frames);
  // sf_close() stands first so that it runs after a short write too; the other way round && would
  // skip it and the handle would leak.
  ok = sf_close(file) == 0 && ok;
  if (!ok) out.clear();
  return ok;
}

}  // namespace platform::audio
