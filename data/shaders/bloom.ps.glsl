// Only what is brighter than the threshold survives, scaled.
in vec2 vUv;

void main() {
  vec4 c = texture(baseTexture, vUv);
  float k = (dot(c.rgb, vec3(0.24, 0.55, 0.21)) - threshold.x) * scale.x * c.a;
  velOutput(vec4(clamp(c.rgb * k, 0.0, 1.0), 1.0));
}
