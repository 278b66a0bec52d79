// Each channel fades with the length of water the light crossed.
in vec3 vUnderWater;
in float vDepth;

void main() { velOutput(vec4(exp2(-length(vUnderWater) * InvHalfWayLength.rgb), clamp(vDepth, 0.0, 1.0))); }
