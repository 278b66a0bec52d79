// Writes the decoder's seed files: short tones in each format the game reads,
// mono and stereo, made by the project's own encoder.
#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "platform/audio/encoder.h"

int main(int argc, char** argv) {
  // The argument is the output folder, which must exist because ofstream creates none. Exit code 2
  // means wrong usage, 1 a failed encode.
  if (argc != 2) return 2;
  using platform::audio::FileFormat;
  struct Seed {
    const char* name;
    FileFormat format;
    int channels;
    int rate;
  } seeds[] = {{"mono.wav", FileFormat::kWav16, 1, 8000},
               {"stereo.wav", FileFormat::kWav16, 2, 22050},
               {"mono.ogg", FileFormat::kOggVorbis, 1, 22050},
               {"stereo.ogg", FileFormat::kOggVorbis, 2, 44100}};
  for (const Seed& s : seeds) {
    // A twentieth of a second, rounded down: 400 frames at 8000 Hz, 1102 at 22050.
    std::size_t frames = static_cast<std::size_t>(s.rate) / 20;
    std::vector<std::int16_t> samples(frames * s.channels);
    // The index runs over interleaved samples, so left and right take neighbouring points of the
    // sine and differ slightly.
    for (std::size_t i = 0; i < samples.size(); ++i)
      samples[i] = static_cast<std::int16_t>(8000 * std::sin(0.05 * static_cast<double>(i)));
    std::vector<std::uint8_t> bytes;
    if (!platform::audio::encode(s.format, samples.data(), frames, s.channels, s.rate, bytes)) return 1;
    // The temporary stream flushes and closes at the end of this statement.
    std::ofstream(std::string(argv[1]) + "/" + s.name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  return 0;
}
