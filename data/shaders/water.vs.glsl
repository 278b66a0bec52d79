// The water surface: world position, two wave coordinates from the world x
// and z, the tangent frame in the world, the view vector and the projective
// reflection and refraction coordinates.
layout(location = VEL_POSITION) in vec4 position;
layout(location = VEL_TANGENT) in vec3 tangent;
layout(location = VEL_BINORMAL) in vec3 binormal;
layout(location = VEL_NORMAL) in vec3 normal;
out vec4 vWaves;
out vec3 vTangent;
out vec3 vBinormal;
out vec3 vNormal;
out vec3 vView;
out vec4 vReflection;
out vec4 vRefraction;

// Clip space to texture space, still to be divided by w.
vec4 projective(vec4 c) { return vec4(0.5 * c.x + 0.5 * c.w, -0.5 * c.y + 0.5 * c.w, c.z, c.w); }

void main() {
  vec4 p = vec4(position.xyz, 1.0);
  vec4 world = p * World;
  vec3 h = vec3(world.x, world.z, 1.0);
  vWaves = vec4(dot(h, Wave1Transform0.xyz), dot(h, Wave1Transform1.xyz), dot(h, Wave2Transform0.xyz),
                dot(h, Wave2Transform1.xyz));
  // Each component is the dot product with a row of the matrix.
  vTangent = WorldInverseTranspose * tangent;
  vBinormal = WorldInverseTranspose * binormal;
  vNormal = WorldInverseTranspose * normal;
  vView = EyePosition.xyz - world.xyz;
  vReflection = projective(world * ReflectionViewProjection);
  vRefraction = projective(world * RefractionViewProjection);
  velOutputPosition(p * WorldViewProjection);
}
