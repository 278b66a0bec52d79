// A point above the water drops onto it; one below is moved along the light
// by its scaled depth.
layout(location = VEL_POSITION) in vec4 position;

void main() {
  vec4 p = vec4(position.xyz, 1.0) * World;
  float h = (p.y - WaterHeight.x) * NormalizedLightDir.w;
  vec3 q = h > 0.0 ? vec3(p.x, WaterHeight.x, p.z) : p.xyz - NormalizedLightDir.xyz * h;
  velOutputPosition(vec4(q, p.w) * ViewProjection);
}
