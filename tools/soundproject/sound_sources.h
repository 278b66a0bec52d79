#pragma once

#include <cstdint>
#include <vector>

#include "tools/soundproject/description.h"

namespace tools::soundproject {

// Mono 16-bit frames at kToneRate of a tone line: the waveform at half scale,
// faded in over attack and out over release seconds.
inline constexpr int kToneRate = 48000;
std::vector<std::int16_t> synthesize(const ToneDef& tone);

// The Ogg Vorbis file of a bank sound: a tone synthesised, a WAV file
// encoded, an Ogg file copied once it decodes. Empty, reported, when the
// source is unknown or cannot be read.
std::vector<std::uint8_t> oggOf(const SoundDef& sound, const Description& d, Problems* problems);

}  // namespace tools::soundproject
