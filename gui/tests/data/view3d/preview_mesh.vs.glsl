// The world position, for the face's normal and the direction to the eye,
// and the position in the shadow map's texture space for the comparison.
layout(location = VEL_POSITION) in vec4 position;
out vec3 vWorld;
out vec3 vEye;
out vec4 vShadow;

void main() {
  vec4 p = vec4(position.xyz, 1.0);
  vWorld = (p * World).xyz;
  vEye = EyePosition.xyz;
  vShadow = p * WorldShadow;
  velOutputPosition(p * WorldViewProjection);
}
