// Reflection and refraction distorted by two blended normal-map waves, mixed
// by a Fresnel term, lit by a specular and a diffuse term, then fogged.
in vec4 vWaves;
in vec3 vTangent;
in vec3 vBinormal;
in vec3 vNormal;
in vec3 vView;
in vec4 vReflection;
in vec4 vRefraction;

vec3 waveNormal(vec2 uv) { return texture(NormalMap, uv.yx).rgb * 2.0 - 1.0; }

void main() {
  vec3 n = normalize(mix(waveNormal(vWaves.xy), waveNormal(vWaves.zw), WaveBlendFactor.x));
  vec3 w = n.x * vTangent + n.y * vBinormal + n.z * vNormal;
  vec4 r = textureProj(ReflectionMap, vReflection + vec4(n.xy * ReflectionDistortionAmount.x, 0.0, 0.0));
  vec4 f = textureProj(RefractionMap, vRefraction - vec4(n.xy * RefractionDistortionAmount.x, 0.0, 0.0));
  vec3 v = normalize(vView);
  float fresnel = clamp(FresnelPowerFactors.x * (1.0 - v.y) + FresnelPowerFactors.y, 0.0, 1.0);
  float reflected = mix(FresnelMinValue.x, FresnelMaxValue.x, fresnel * fresnel) * f.a;
  vec3 light = LightDirInWorldSpace.xyz;
  vec3 h = v - light + vec3(w.x, 0.0, w.z) * SpecularDistortion.x;
  vec3 spec = pow(clamp(h.y / length(h), 0.0, 1.0) * (1.0 - r.a), CosinePower.x) * Specular.rgb * f.a;
  float diffuse = DiffuseInfluence.x * (clamp(dot(w, -light) * (1.0 - r.a), 0.0, 1.0) - 1.0) + 1.0;
  vec3 refracted = f.rgb * RefractionAmount.x;
  vec3 c = refracted + reflected * (ReflectionAmount.x * r.rgb - refracted) + Color.rgb;
  c = clamp(c * diffuse + spec, 0.0, 1.0);
  vec3 fogged = FogDensity.x * vView;
  float g = (1.0 - exp2(-1.44269504089 * dot(fogged, fogged))) * FogMaxValue.x;
  velOutput(vec4(mix(c, FogColor.rgb, g), 1.0));
}
