// Two taps a texel left and right.
in vec2 vUv;
in vec2 vDelta;

void main() {
  vec2 d = vec2(vDelta.x, 0.0);
  velOutput(0.5 * (texture(baseTexture, vUv - d) + texture(baseTexture, vUv + d)));
}
