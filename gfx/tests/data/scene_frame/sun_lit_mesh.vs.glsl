// The world normal for the sun's Lambert factor, the texture coordinate, and
// the position in the shadow map's texture space for the comparison.
layout(location = VEL_POSITION) in vec4 position;
layout(location = VEL_NORMAL) in vec3 normal;
layout(location = VEL_TEXCOORD0) in vec2 uv;
out vec3 vNormal;
out vec2 vUv;
out vec4 vShadow;

void main() {
  vec4 p = vec4(position.xyz, 1.0);
  vNormal = (vec4(normal, 0.0) * World).xyz;
  vUv = uv;
  vShadow = p * WorldShadow;
  velOutputPosition(p * WorldViewProjection);
}
