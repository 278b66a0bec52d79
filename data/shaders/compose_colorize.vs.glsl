// Already in clip space; uv passed on with its scaled offset from the centre.
layout(location = VEL_POSITION) in vec4 position;
layout(location = VEL_TEXCOORD0) in vec2 uv0;
out vec2 vUv;
out vec2 vFromCentre;

void main() {
  vUv = uv0;
  vFromCentre = (vec2(0.5) - uv0) * sampleStrength.x;
  velOutputPosition(vec4(position.xyz, 1.0));
}
