/*
 * Turns the source text of a bank sound into the bytes of an Ogg Vorbis file. A source with the
 * tone prefix is looked up by name among the description's tones, synthesised and encoded; any
 * other is a path under the description's folder, which the decoder must open before the bytes are
 * copied or re-encoded. Problems are reported against the sound's own line.
 */
#include "tools/soundproject/sound_sources.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>

#include "platform/audio/decoder.h"
#include "platform/audio/encoder.h"
#include "tools/host_file/host_file.h"

namespace tools::soundproject {

namespace {

// Leaves headroom: a full swing of the waveform peaks near 16384 of 32767.
constexpr double kAmplitude = 0.5;
constexpr const char* kTonePrefix = "tone:";

// One period of the waveform at phase p in [0, 1).
double waveAt(const std::string& waveform, double p, std::uint32_t* noise) {
  if (waveform == "square") return p < 0.5 ? 1 : -1;
  if (waveform == "saw") return 2 * p - 1;
  if (waveform == "triangle") return p < 0.5 ? 4 * p - 1 : 3 - 4 * p;
  // Noise ignores the phase and draws a new value for each frame, so the tone's frequency does not
  // change it.
  if (waveform == "noise") {
    *noise = *noise * 214013u + 2531011u;  // the same noise on every build
    // Fifteen bits, 0 to 32767, map onto -1 to 1, since 32767 / 16383.5 is 2.
    return ((*noise >> 16) & 0x7FFF) / 16383.5 - 1;
  }
  return std::sin(2 * std::numbers::pi * p);
}

// A read may return fewer frames than asked for, so reading goes on until the count is reached or
// a read gives nothing; the unfilled tail is then cut off.
std::vector<std::int16_t> decodeAll(platform::audio::Decoder& decoder) {
  std::vector<std::int16_t> frames(static_cast<std::size_t>(decoder.frames()) * decoder.channels());
  std::size_t got = 0;
  while (got < decoder.frames()) {
    std::size_t n = decoder.read(frames.data() + got * decoder.channels(), decoder.frames() - got);
    if (n == 0) break;
    got += n;
  }
  frames.resize(got * decoder.channels());
  return frames;
}

}  // namespace

std::vector<std::int16_t> synthesize(const ToneDef& tone) {
  auto n = static_cast<std::size_t>(tone.seconds * kToneRate);
  std::vector<std::int16_t> out(n);
  std::uint32_t noise = 1;
  for (std::size_t i = 0; i < n; ++i) {
    double t = static_cast<double>(i) / kToneRate;
    double p = std::fmod(t * tone.hz, 1.0);
    double gain = 1;
    // The lower of the two ramps wins, so fades that overlap meet in a peak below full gain. With
    // an attack of 0.01, frame 240 (0.005 s) has gain 0.5.
    if (tone.attack > 0) gain = std::min(gain, t / tone.attack);
    if (tone.release > 0) gain = std::min(gain, (tone.seconds - t) / tone.release);
    out[i] = static_cast<std::int16_t>(std::lround(32767 * kAmplitude * std::max(gain, 0.0) * waveAt(tone.waveform, p, &noise)));
  }
  return out;
}

std::vector<std::uint8_t> oggOf(const SoundDef& sound, const Description& d, Problems* problems) {
  std::vector<std::uint8_t> ogg;
  const std::string& source = sound.source;
  if (source.rfind(kTonePrefix, 0) == 0) {
    std::string name = source.substr(std::char_traits<char>::length(kTonePrefix));
    auto tone = std::find_if(d.tones.begin(), d.tones.end(), [&](const ToneDef& t) { return t.name == name; });
    if (tone == d.tones.end()) {
      problems->at(sound.at, "unknown tone \"%s\"", name.c_str());
      return {};
    }
    std::vector<std::int16_t> frames = synthesize(*tone);
    // A tone shorter than one frame is empty and counts as a failure. Being mono, it has as many
    // frames as samples.
    if (frames.empty() || !platform::audio::encode(platform::audio::FileFormat::kOggVorbis, frames.data(), frames.size(),
                                                   1, kToneRate, ogg))
      problems->at(sound.at, "tone \"%s\" cannot be encoded", name.c_str());
    return ogg;
  }
  std::string path = d.folder + "/" + source;
  std::string file;
  std::string why = readHostFile(path, &file);
  std::vector<std::uint8_t> bytes(file.begin(), file.end());
  platform::audio::Decoder decoder;
  if (!why.empty() || bytes.empty() || !decoder.open(bytes.data(), bytes.size())) {
    problems->at(sound.at, "sound source \"%s\" cannot be read: %s", source.c_str(),
                 !why.empty() ? (std::filesystem::exists(path) ? why.c_str() : "no such file")
                 : bytes.empty() ? "an empty file" : decoder.errorText());
    return {};
  }
  // The match is case-sensitive: "x.OGG" is decoded and encoded again.
  bool isOgg = source.size() > 4 && source.compare(source.size() - 4, 4, ".ogg") == 0;
  if (isOgg) return bytes;
  std::vector<std::int16_t> frames = decodeAll(decoder);
  // Samples are interleaved, so dividing by the channels gives the frame count.
  if (frames.empty() || !platform::audio::encode(platform::audio::FileFormat::kOggVorbis, frames.data(),
                                                 frames.size() / decoder.channels(), decoder.channels(),
                                                 decoder.rate(), ogg)) {
    problems->at(sound.at, "sound source \"%s\" cannot be encoded", source.c_str());
    return {};
  }
  return ogg;
}

}  // namespace tools::soundproject
