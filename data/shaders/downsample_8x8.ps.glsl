// Sixteen taps on a grid at -3, -1, 1 and 3 texels.
in vec2 vUv;
in vec2 vDelta;

void main() {
  vec4 sum = vec4(0.0);
  for (int j = -3; j <= 3; j += 2)
    for (int i = -3; i <= 3; i += 2) sum += texture(baseTexture, vUv + vec2(float(i), float(j)) * vDelta);
  velOutput(sum / 16.0);
}
