/*
 * Reads the lines of a water block into a WaterSource. startWaterSource sets the defaults,
 * parseWaterLine takes one split line at a time in any order, and checkWaterSource judges the
 * finished block. Numeric fields go through a table of names, byte offsets and float counts
 * straight into the game's record, while pictures and meshes are kept as names. Refusals return
 * false with a reason in why, which carries no line number.
 */
#include "tools/levelc/water_source.h"

#include <charconv>
#include <cmath>
#include <cstddef>

namespace levelc {

namespace {

using game::WaterData;

// The whole word has to be a number: "1.5x" stops early and is refused, and so is a leading plus
// sign. from_chars accepts "nan" and "inf", so isfinite turns them away, though out has been
// written by then.
bool number(const std::string& s, float* out) {
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), *out);
  return ec == std::errc() && end == s.data() + s.size() && std::isfinite(*out);
}

// A named run of floats of the record.
struct Values {
  const char* name;
  // at is in bytes from the start of the record, count in floats.
  std::size_t at;
  std::uint32_t count;
};

// The count is not checked against the field, so it has to match the floats that lie there in a
// row. A run may span several members: ReflectionBlur writes two floats from reflectionBlurFirst
// on, so the second blur value must directly follow it.
#define WATER_VALUES(NAME, FIELD, COUNT) {NAME, offsetof(WaterData, FIELD), COUNT}
constexpr Values kValues[] = {
    WATER_VALUES("Wave1", wave1, 4),
    WATER_VALUES("Wave2", wave2, 4),
    WATER_VALUES("WaveBlendFactor", waveBlendFactor, 1),
    WATER_VALUES("Color", color, 4),
    WATER_VALUES("Specular", specular, 4),
    WATER_VALUES("SpecularDistortion", specularDistortion, 1),
    WATER_VALUES("CosinePower", cosinePower, 1),
    WATER_VALUES("DiffuseInfluence", diffuseInfluence, 1),
    WATER_VALUES("ReflectionBlur", reflectionBlurFirst, 2),
    WATER_VALUES("ReflectionAmount", reflectionAmount, 1),
    WATER_VALUES("ReflectionDistortionAmount", reflectionDistortionAmount, 1),
    WATER_VALUES("RefractionAmount", refractionAmount, 1),
    WATER_VALUES("RefractionDistortionAmount", refractionDistortionAmount, 1),
    WATER_VALUES("FresnelMinValue", fresnelMinValue, 1),
    WATER_VALUES("FresnelMaxValue", fresnelMaxValue, 1),
    WATER_VALUES("WaterHeight", height, 1),
    WATER_VALUES("MaxDepth", maxDepth, 1),
    WATER_VALUES("HalfWayLength", halfWayLength, 3),
    WATER_VALUES("CausticsColor", causticsColor, 4),
    WATER_VALUES("CausticsSpeed", causticsSpeed, 1),
    WATER_VALUES("CausticsScale", causticsScale, 1),
    WATER_VALUES("FogDensity", fogDensity, 1),
    WATER_VALUES("FogMaxValue", fogMaxValue, 1),
    WATER_VALUES("FogColor", fogColor, 4),
    WATER_VALUES("WavePeriod", wavePeriod, 1),
    WATER_VALUES("WavePhaseShift", wavePhaseShift, 1),
    WATER_VALUES("WaveSplashPower", waveSplashPower, 1),
    WATER_VALUES("WaveReturnPower", waveReturnPower, 1),
    WATER_VALUES("WaveAmplitude", waveAmplitude, 1),
    WATER_VALUES("WaveAmplitudeVariation", waveAmplitudeVariation, 1),
    WATER_VALUES("WaveAmplitudeVariationPhaseShift", waveAmplitudeVariationPhaseShift, 1),
    WATER_VALUES("FoamPeriod1", foamPeriod1, 1),
    WATER_VALUES("FoamPeriod2", foamPeriod2, 1),
    WATER_VALUES("FoamPhaseShift1", foamPhaseShift1, 1),
    WATER_VALUES("FoamPhaseShift2", foamPhaseShift2, 1),
    WATER_VALUES("FoamAmplitude1", foamAmplitude1, 1),
    WATER_VALUES("FoamAmplitude2", foamAmplitude2, 1),
    WATER_VALUES("FoamDistortionFactor1_1", foamDistortionFactor1_1, 1),
    WATER_VALUES("FoamDistortionFactor1_2", foamDistortionFactor1_2, 1),
    WATER_VALUES("FoamDistortionFactor2_1", foamDistortionFactor2_1, 1),
    WATER_VALUES("FoamDistortionFactor2_2", foamDistortionFactor2_2, 1),
    WATER_VALUES("FoamIntensity1", foamIntensity1, 1),
    WATER_VALUES("FoamIntensity2", foamIntensity2, 1),
    WATER_VALUES("FoamDelta", foamDelta, 1),
};
#undef WATER_VALUES

// The offset is in bytes, so it is added to a byte pointer before the cast to float.
float* valuesAt(WaterData& record, const Values& v) {
  return reinterpret_cast<float*>(reinterpret_cast<unsigned char*>(&record) + v.at);
}

}  // namespace

// Clears what was there and gives each value that checkWaterSource wants above 0 a start of 1, so
// a block that names none of them passes that check.
void startWaterSource(WaterSource* out, std::uint32_t line) {
  *out = WaterSource{};
  WaterData& d = out->record;
  d.reflectionBlurFirst = d.reflectionBlurSecond = 1.0f;
  // Zero would lie outside the 2 to 5 that parseWaterLine accepts.
  d.fresnelIndex = 2;
  d.maxDepth = 1.0f;
  d.halfWayLength[0] = d.halfWayLength[1] = d.halfWayLength[2] = 1.0f;
  d.causticsScale = 1.0f;
  d.wavePeriod = d.foamPeriod1 = d.foamPeriod2 = 1.0f;
  d.wave1.scale = d.wave2.scale = 1.0f;
  // Set after the reset, which would clear it. A nonzero line is what tells buildWater that there
  // is a block.
  out->line = line;
}

// w must hold at least the directive, as w[0] is read without a check. On false, out may already
// be partly changed, so the caller should drop it.
bool parseWaterLine(const std::vector<std::string>& w, WaterSource* out, std::string* why) {
  const std::string& d = w[0];
  if (d == "foam" || d == "normalmap") {
    // One file each; a repeated line replaces the earlier name.
    if (w.size() != 2) return *why = d + " FILE", false;
    (d == "foam" ? out->foam : out->normalMap) = w[1];
    return true;
  }
  if (d == "caustics" || d == "water" || d == "shore") {
    if (w.size() < 2) return *why = d + (d == "caustics" ? " FILE..." : " MESH..."), false;
    auto& list = d == "caustics" ? out->caustics : d == "water" ? out->waterMeshes : out->shoreMeshes;
    // Repeated lines add to the list, so caustics frames can be spread over several lines and keep
    // their written order.
    list.insert(list.end(), w.begin() + 1, w.end());
    return true;
  }
  if (d == "FresnelIndex") {
    std::int32_t index = 0;
    if (w.size() == 2) {
      auto [end, ec] = std::from_chars(w[1].data(), w[1].data() + w[1].size(), index);
      // "2.0" is refused, as the integer ends at the point and leaves characters over. The record
      // changes only once the value is known to be in range.
      if (ec == std::errc() && end == w[1].data() + w[1].size() && index >= 2 && index <= 5) {
        out->record.fresnelIndex = index;
        return true;
      }
    }
    return *why = "FresnelIndex takes 2, 3, 4 or 5", false;
  }
  for (const Values& v : kValues) {
    if (d != v.name) continue;
    // The directive itself is the extra word: Color takes 4 numbers, so 5 words.
    if (w.size() != v.count + 1) return *why = d + " takes " + std::to_string(v.count) + " number(s)", false;
    float* at = valuesAt(out->record, v);
    // Numbers are stored as they are read, so "Wave1 1 2 x 4" is refused with the first two
    // already in the record.
    for (std::uint32_t i = 0; i < v.count; ++i)
      if (!number(w[1 + i], &at[i])) return *why = d + ": \"" + w[1 + i] + "\" is not a number", false;
    return true;
  }
  return *why = "no water line \"" + d + "\"", false;
}

// Meant for after the last line, since a later line can still supply a missing frame or change a
// value.
bool checkWaterSource(const WaterSource& source, std::string* why) {
  if (source.caustics.empty()) return *why = "the water has no caustics frame", false;
  const WaterData& d = source.record;
  const struct {
    const char* name;
    float value;
  } divisors[] = {{"WavePeriod", d.wavePeriod},          {"FoamPeriod1", d.foamPeriod1},
                  {"FoamPeriod2", d.foamPeriod2},        {"MaxDepth", d.maxDepth},
                  {"HalfWayLength", d.halfWayLength[0]}, {"HalfWayLength", d.halfWayLength[1]},
                  {"HalfWayLength", d.halfWayLength[2]}, {"CausticsScale", d.causticsScale}};
  // Written as not above 0 rather than as at most 0, so that a NaN would fail too. The three
  // HalfWayLength entries share one name, so the message does not say which of them is wrong.
  for (const auto& v : divisors)
    if (!(v.value > 0)) return *why = std::string("the water's ") + v.name + " is not above 0", false;
  return true;
}

}  // namespace levelc
