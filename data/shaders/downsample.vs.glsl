// Already in clip space; uv and one source texel passed on.
layout(location = VEL_POSITION) in vec4 position;
layout(location = VEL_TEXCOORD0) in vec2 uv0;
out vec2 vUv;
out vec2 vDelta;

void main() {
  vUv = uv0;
  vDelta = delta.xy;
  velOutputPosition(vec4(position.xyz, 1.0));
}
