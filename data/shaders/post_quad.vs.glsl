// Already in clip space; uv passed on.
layout(location = VEL_POSITION) in vec4 position;
layout(location = VEL_TEXCOORD0) in vec2 uv0;
out vec2 vUv;

void main() {
  vUv = uv0;
  velOutputPosition(vec4(position.xyz, 1.0));
}
