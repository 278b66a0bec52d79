// Seen from above (+y), x to the right and -z up the target, with the texture coordinate.
layout(location = VEL_POSITION) in vec4 position;
layout(location = VEL_TEXCOORD0) in vec2 uv;
out vec2 vUv;
void main() {
  vUv = uv;
  velOutputPosition(vec4(position.x, -position.z, 0.5, 1.0));
}
