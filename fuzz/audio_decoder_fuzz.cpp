// Feeds the sound decoder: any bytes must open and decode, or be refused,
// without reading outside them.
#include <cstddef>
#include <cstdint>

#include "platform/audio/decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  platform::audio::Decoder decoder;
  if (!decoder.open(data, size)) return 0;
  std::int16_t frames[2 * 1024];
  // A header may claim any length: a bounded number of reads covers what the bytes can hold.
  for (int i = 0; i < 4096 && decoder.read(frames, 1024) > 0; ++i) {
  }
  decoder.seek(decoder.frames() / 2);
  decoder.read(frames, 1024);
  return 0;
}
