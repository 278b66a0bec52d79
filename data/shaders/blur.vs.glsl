// The step and the five tap offsets are the same for every pixel: worked out
// once here.
layout(location = VEL_POSITION) in vec4 position;
layout(location = VEL_TEXCOORD0) in vec2 uv0;
out vec2 vUv;
out vec2 vStep;
out vec4 vOffsets;   // taps 1 to 4
out float vOffset5;

void main() {
  vUv = uv0;
  vStep = dir.xy * delta.xy;
  vOffsets = vec4(coord0.yzw, coord1.x);
  vOffset5 = coord1.y;
  velOutputPosition(vec4(position.xyz, 1.0));
}
