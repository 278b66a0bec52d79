// The bump texture holds tangent-space normals (x across the trace, y along
// it, z up); the trace lies on the ground, so its up is the world's y. The
// light comes from above, a little to the side.
in vec4 vColor;
in vec2 vUv;

void main() {
  vec4 diffuse = mix(vec4(1.0), texture(diffuse_texture, vUv), diffuseFactor.x);
  vec3 bump = texture(bump_texture, vUv).rgb * 2.0 - 1.0;
  vec3 n = normalize(vec3(bump.x, bump.z, bump.y) + vec3(0.0, 1e-4, 0.0));
  float lambert = max(dot(n, normalize(vec3(0.3, 1.0, 0.2))), 0.0);
  float highlight = 0.25 * pow(max(n.y, 0.0), max(shininess.x, 1.0));
  float shade = mix(1.0, 0.2 + 0.6 * lambert + highlight, bumpFactor.x);
  velOutput(vec4(vColor.rgb * diffuse.rgb * shade, vColor.a * diffuse.a));
}
