// World-space vertices times ViewProjection; colour and uv passed on.
layout(location = VEL_POSITION) in vec4 position;
layout(location = VEL_COLOR0) in vec4 color0;
layout(location = VEL_TEXCOORD0) in vec2 uv0;
out vec4 vColor;
out vec2 vUv;

void main() {
  vColor = color0;
  vUv = uv0;
  velOutputPosition(vec4(position.xyz, 1.0) * ViewProjection);
}
