// Two taps a texel above and below.
in vec2 vUv;
in vec2 vDelta;

void main() {
  vec2 d = vec2(0.0, vDelta.y);
  velOutput(0.5 * (texture(baseTexture, vUv - d) + texture(baseTexture, vUv + d)));
}
