/*
 * Computes the volume and pitch of an instance by walking from its node to the root and adding
 * each node's offset, random draw and parameter controls. Offsets of -3 and -6 on a node and its
 * parent give -9 decibels.
 */
#include "sound/engine/params_modifier_instance.h"

#include "sound/engine/audio_resource.h"
#include "sound/engine/emitter_parameters.h"

namespace sound::engine {

namespace {

float controlsOf(const RegulatedValueModifierResource& modifier, const EmitterParameters& parameters) {
  float sum = 0;
  for (const RealTimeParameterControl& c : modifier.controls) sum += c.evaluate(parameters);
  return sum;
}

}  // namespace

ParamsModifierInstance::ParamsModifierInstance(AudioResource* n, const EmitterParameters& parameters)
    : node(n), emitterParameters(&parameters) {
  sum(true);
}

void ParamsModifierInstance::refresh() {
  // Only the fixed sums restart at zero; drawing again would make a playing sound jump.
  volumeFixed = 0;
  pitchFixed = 0;
  sum(false);
}

void ParamsModifierInstance::sum(bool draw) {
  for (const ParamsModifierResource* n = node; n; n = n->parent) {
    volumeFixed += n->volume.offset;
    if (draw) volumeRandom += n->volume.draw();
    volumeFixed += controlsOf(n->volume, *emitterParameters);
    pitchFixed += n->pitch.offset;
    if (draw) pitchRandom += n->pitch.draw();
    pitchFixed += controlsOf(n->pitch, *emitterParameters);
  }
}

}  // namespace sound::engine
