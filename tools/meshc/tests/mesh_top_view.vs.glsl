// Seen from above (+y), x to the right and -z up the target.
layout(location = VEL_POSITION) in vec4 position;
void main() { velOutputPosition(vec4(position.x, -position.z, 0.5, 1.0)); }
