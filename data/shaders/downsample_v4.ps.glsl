// Four taps at -3, -1, 1 and 3 texels vertically.
in vec2 vUv;
in vec2 vDelta;

void main() {
  vec4 sum = vec4(0.0);
  for (int k = -3; k <= 3; k += 2) sum += texture(baseTexture, vUv + vec2(0.0, float(k) * vDelta.y));
  velOutput(0.25 * sum);
}
