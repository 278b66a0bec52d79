// The stored depth found by halving steps through the comparison sampler:
// a sample of 1 means the stored depth lies at or beyond the estimate.
in vec2 vUv;

void main() {
  float e = 0.5, step = 0.25;
  for (int i = 0; i < 7; ++i) {
    float lit = textureProj(shadowMap, vec4(vUv, e, 1.0));
    e += lit >= 0.5 ? step : -step;
    step *= 0.5;
  }
  velOutput(vec4(vec3(1.0 - e), 1.0));
}
