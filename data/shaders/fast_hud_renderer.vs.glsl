// Position times Transform; the colour scaled by MulColor, AddColor passed on.
layout(location = VEL_POSITION) in vec4 position;
layout(location = VEL_COLOR0) in vec4 color0;
layout(location = VEL_TEXCOORD0) in vec2 uv0;
out vec4 vColor;
out vec4 vAdd;
out vec2 vUv;

void main() {
  vColor = color0 * MulColor;
  vAdd = AddColor;
  vUv = uv0;
  velOutputPosition(vec4(position.xyz, 1.0) * Transform);
}
