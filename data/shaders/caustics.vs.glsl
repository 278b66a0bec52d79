// Caustic map coordinates along two scaled world axes and the depth below
// the water as a fraction of the deepest.
layout(location = VEL_POSITION) in vec4 position;
out vec2 vUv;
out float vDepth;

void main() {
  vec4 world = vec4(position.xyz, 1.0) * World;
  vUv = vec2(dot(xAxisWithScale.xyz, world.xyz), dot(yAxisWithScale.xyz, world.xyz));
  vDepth = (WaterHeight.x - world.y) * InvMaxDepth.x;
  velOutputPosition(world * ViewProjection);
}
