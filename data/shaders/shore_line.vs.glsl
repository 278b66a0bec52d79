// The water surface moved by a breaking wave towards the shore point
// (100, -150) of object space, with two foam offsets for the pixel program.
layout(location = VEL_POSITION) in vec4 position;
layout(location = VEL_TEXCOORD1) in vec2 t1;
layout(location = VEL_TEXCOORD2) in vec2 t2;
layout(location = VEL_TANGENT) in vec3 tangent;
layout(location = VEL_BINORMAL) in vec3 binormal;
layout(location = VEL_NORMAL) in vec3 normal;
out vec4 vWaves;
out vec3 vTangent;
out vec3 vBinormal;
out vec3 vNormal;
out vec3 vView;
out vec4 vReflection;
out vec4 vRefraction;
out vec2 vFoamUv;
out vec2 vFoamOffsets;

const float kTwoPi = 6.28318530718;

float wrapped(float angle) { return fract(angle / kTwoPi + 0.5) * kTwoPi - 3.14159265359; }

float power(float s, float e) { return exp2(e * log2(s)); }

vec4 projective(vec4 c) { return vec4(0.5 * c.x + 0.5 * c.w, -0.5 * c.y + 0.5 * c.w, c.z, c.w); }

void main() {
  float phase = WaveTime.x + WavePhaseShift.x * t2.x;
  float amplitudePhase = wrapped(phase + WaveAmplitudeVariationPhaseShift.x * position.z);
  phase = wrapped(phase);
  float amplitude = WaveAmplitude.x * (1.0 + WaveAmplitudeVariation.x * (sin(amplitudePhase) - 1.0));
  float s = 0.5 + 0.5 * sin(phase);
  float shape = cos(phase) < 0.0 ? power(s, WaveSplashPower.x) : power(s, WaveReturnPower.x);
  float height = amplitude * shape * (1.0 - t2.y);
  // A vertex on the shore point itself has nowhere to go and stays.
  vec3 towards = vec3(100.0 - position.x, 0.0, -150.0 - position.z);
  float distance = length(towards);
  vec3 direction = distance > 0.0 ? towards / distance : vec3(0.0);
  vec4 p = vec4(position.xyz + direction * height, 1.0);

  vec4 world = p * World;
  vec3 h = vec3(world.x, world.z, 1.0);
  vWaves = vec4(dot(h, Wave1Transform0.xyz), dot(h, Wave1Transform1.xyz), dot(h, Wave2Transform0.xyz),
                dot(h, Wave2Transform1.xyz));
  vTangent = WorldInverseTranspose * tangent;
  vBinormal = WorldInverseTranspose * binormal;
  vNormal = WorldInverseTranspose * normal;
  vView = EyePosition.xyz - world.xyz;
  vReflection = projective(world * ReflectionViewProjection);
  vRefraction = projective(world * RefractionViewProjection);
  velOutputPosition(p * WorldViewProjection);

  vFoamUv = t1;
  vFoamOffsets = vec2(FoamAmplitude1.x * sin(wrapped(FoamTime1.x + FoamPhaseShift1.x * p.x)),
                      FoamAmplitude2.x * sin(wrapped(FoamTime2.x + FoamPhaseShift2.x * p.x)));
}
