// The mean of the centre sample and ten samples along the ray towards the
// screen centre.
in vec2 vUv;

void main() {
  vec2 v = vec2(0.5) - vUv;
  float r = length(v);
  vec2 dir = r > 0.0 ? v / r : vec2(0.0);
  float steps[10] = float[10](factor1A.x, factor1A.y, factor1A.z, factor1A.w, factor1B.x, factor2A.x, factor2A.y,
                              factor2A.z, factor2A.w, factor2B.x);
  vec4 sum = texture(baseTexture, vUv);
  for (int i = 0; i < 10; ++i) sum += texture(baseTexture, vUv + dir * steps[i]);
  velOutput(sum / 11.0);
}
