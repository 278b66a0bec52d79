#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Writes interleaved 16-bit frames as a sound file in memory: the data tools
// and the tests make their sounds with it.
namespace platform::audio {

enum class FileFormat { kWav16, kOggVorbis };

// False when libsndfile refuses the format or the frames.
bool encode(FileFormat format, const std::int16_t* samples, std::size_t frames, int channels, int rate,
            std::vector<std::uint8_t>& out);

}  // namespace platform::audio
