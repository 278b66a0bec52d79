// The texture under ambient light plus the sun's Lambert share where the
// shadow map does not hide the sun; the comparison is pulled towards the sun
// by the bias so that a lit face does not shadow itself.
in vec3 vNormal;
in vec2 vUv;
in vec4 vShadow;

void main() {
  vec4 base = texture(DiffuseTexture, vUv);
  float lambert = max(dot(normalize(vNormal), -SunDirection.xyz), 0.0);
  float sun = textureProj(ShadowMap, vec4(vShadow.xy, vShadow.z - ShadowBias.x * vShadow.w, vShadow.w));
  float light = Ambient.x + (1.0 - Ambient.x) * lambert * sun;
  velOutput(vec4(base.rgb * light, base.a));
}
