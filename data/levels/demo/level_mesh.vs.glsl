// Position times WorldViewProjection; the world position passed on for the face's slope.
layout(location = VEL_POSITION) in vec4 position;
out vec3 vWorld;

void main() {
  vWorld = (vec4(position.xyz, 1.0) * World).xyz;
  velOutputPosition(vec4(position.xyz, 1.0) * WorldViewProjection);
}
