// Only the depth seen from the sun counts.
layout(location = VEL_POSITION) in vec4 position;

void main() { velOutputPosition(vec4(position.xyz, 1.0) * WorldViewProjection); }
