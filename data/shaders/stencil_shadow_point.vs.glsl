// Vertices whose normal faces against the ray from the light move along the
// ray by the extrusion length.
layout(location = VEL_POSITION) in vec4 position;
layout(location = VEL_NORMAL) in vec3 normal;

void main() {
  vec4 p = vec4(position.xyz, 1.0) * World;
  vec3 n = normal * WorldInverseTranspose;
  vec3 d = normalize(p.xyz - LightPosition.xyz);
  if (dot(d, n) < 0.0) p.xyz += d * ExtrusionLength.x;
  velOutputPosition(p * ViewProjection);
}
