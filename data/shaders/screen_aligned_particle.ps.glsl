// Premultiplied colour; the alpha is what the target keeps of itself.
in vec2 vUv;
in vec4 vColor;
in float vMode;

void main() {
  vec4 t = texture(ParticleTexture, vUv) * vColor;
  if (t.a < 1.0 / 255.0) discard;
  velOutput(vec4(t.rgb * t.a, 1.0 - vMode * t.a));
}
