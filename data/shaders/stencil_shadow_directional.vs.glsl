// Vertices whose normal faces against the light direction move along it by
// the extrusion length.
layout(location = VEL_POSITION) in vec4 position;
layout(location = VEL_NORMAL) in vec3 normal;

void main() {
  vec4 p = vec4(position.xyz, 1.0) * World;
  vec3 n = normal * WorldInverseTranspose;
  if (dot(LightDirection.xyz, n) < 0.0) p.xyz += LightDirection.xyz * ExtrusionLength.x;
  velOutputPosition(p * ViewProjection);
}
