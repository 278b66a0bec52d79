// Ten samples along the ray towards the screen centre, averaged with the
// centre sample, blended in more the farther the pixel is from the centre.
in vec2 vUv;

void main() {
  vec2 v = vec2(0.5) - vUv;
  float r = length(v);
  // The screen centre itself has no ray: its samples all fall on it.
  vec2 dir = r > 0.0 ? v / r : vec2(0.0);
  vec4 centre = texture(baseTexture, vUv);
  float steps[10] = float[10](factor1A.x, factor1A.y, factor1A.z, factor1A.w, factor1B.x, factor2A.x, factor2A.y,
                              factor2A.z, factor2A.w, factor2B.x);
  vec4 sum = centre;
  for (int i = 0; i < 10; ++i) sum += texture(baseTexture, vUv + dir * steps[i]);
  velOutput(mix(centre, sum / 11.0, clamp(r * sampleStrength.x, 0.0, 1.0)));
}
