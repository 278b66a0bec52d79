// The water's colour with two layers of foam on top; the alpha fades the
// shore line out along the first foam coordinate.
in vec4 vWaves;
in vec3 vTangent;
in vec3 vBinormal;
in vec3 vNormal;
in vec3 vView;
in vec4 vReflection;
in vec4 vRefraction;
in vec2 vFoamUv;
in vec2 vFoamOffsets;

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
  c = mix(c, FogColor.rgb, g);

  vec2 foam1 = vec2(vFoamUv.x + n.x * FoamDistortionFactor1_1.x,
                    vFoamUv.y + n.y * FoamDistortionFactor1_2.x + vFoamOffsets.x);
  vec2 foam2 = vec2(vFoamUv.x + n.y * FoamDistortionFactor2_1.x + FoamDelta.x,
                    vFoamUv.y + n.x * FoamDistortionFactor2_2.x + vFoamOffsets.y);
  c += FoamIntensity1.x * texture(FoamTexture, foam1).a + FoamIntensity2.x * texture(FoamTexture, foam2).a;
  velOutput(vec4(c, clamp(vFoamUv.y, 0.0, 1.0)));
}
