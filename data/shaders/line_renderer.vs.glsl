// Position times Transform; colour passed on.
layout(location = VEL_POSITION) in vec4 position;
layout(location = VEL_COLOR0) in vec4 color0;
out vec4 vColor;

void main() {
  vColor = color0;
  velOutputPosition(vec4(position.xyz, 1.0) * Transform);
}
