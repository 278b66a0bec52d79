#pragma once

namespace sound::engine {

class AudioResource;
class EmitterParameters;

// The volume and pitch a simple instance plays at: its node's modifiers
// summed up the chain of ancestors, split into the fixed part (offsets and
// controls) and the random part drawn once.
struct ParamsModifierInstance {
  ParamsModifierInstance(AudioResource* node, const EmitterParameters& emitterParameters);

  // Sums the fixed parts again; the random parts stay as drawn.
  void refresh();
  float volumeDb() const { return volumeFixed + volumeRandom; }
  float pitchCents() const { return pitchFixed + pitchRandom; }

  float volumeFixed = 0;
  float volumeRandom = 0;
  float pitchFixed = 0;
  float pitchRandom = 0;
  AudioResource* node;
  const EmitterParameters* emitterParameters;

 private:
  void sum(bool draw);
};

}  // namespace sound::engine
