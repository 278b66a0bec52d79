// A 3 x 3 box: the centre weighted by the size, the eight neighbours sharing
// the rest.
in vec2 vUv;
in vec2 vDelta;

void main() {
  vec4 around = vec4(0.0);
  for (int j = -1; j <= 1; ++j)
    for (int i = -1; i <= 1; ++i)
      if (i != 0 || j != 0) around += texture(baseTexture, vUv + vec2(i, j) * vDelta);
  vec4 sum = size.x * texture(baseTexture, vUv) + (1.0 - size.x) / 8.0 * around;
  velOutput(clamp(sum, 0.0, 1.0));
}
