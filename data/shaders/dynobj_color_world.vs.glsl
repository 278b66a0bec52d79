// The vertex's own w, times WorldViewProjection.
layout(location = VEL_POSITION) in vec4 position;

void main() { velOutputPosition(position * WorldViewProjection); }
