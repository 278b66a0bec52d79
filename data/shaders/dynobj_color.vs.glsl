// The vertex's own w, times ViewProjection; colour passed on.
layout(location = VEL_POSITION) in vec4 position;
layout(location = VEL_COLOR0) in vec4 color0;
out vec4 vColor;

void main() {
  vColor = color0;
  velOutputPosition(position * ViewProjection);
}
