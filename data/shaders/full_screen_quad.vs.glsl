// Already in clip space: (x, y, z, 1) with no transform.
layout(location = VEL_POSITION) in vec4 position;

void main() { velOutputPosition(vec4(position.xyz, 1.0)); }
