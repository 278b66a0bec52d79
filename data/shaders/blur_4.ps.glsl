// Centre plus 3 symmetric pairs of taps along the step.
in vec2 vUv;
in vec2 vStep;
in vec4 vOffsets;
in float vOffset5;

void main() {
  vec4 w0 = vec4(factor0), w1 = vec4(0.0);
  float weights[6] = float[6](w0.x, w0.y, w0.z, w0.w, w1.x, w1.y);
  float offsets[5] = float[5](vOffsets.x, vOffsets.y, vOffsets.z, vOffsets.w, vOffset5);
  vec4 sum = weights[0] * texture(baseTexture, vUv);
  for (int j = 1; j < 4; ++j) {
    vec2 o = offsets[j - 1] * vStep;
    sum += weights[j] * (texture(baseTexture, vUv + o) + texture(baseTexture, vUv - o));
  }
  velOutput(sum);
}
