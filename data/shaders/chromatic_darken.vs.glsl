// The under-water part of the ray from the eye and the depth below the water
// as a fraction of the deepest.
layout(location = VEL_POSITION) in vec4 position;
out vec3 vUnderWater;
out float vDepth;

void main() {
  vec4 world = vec4(position.xyz, 1.0) * World;
  float below = WaterHeight.x - world.y;
  vUnderWater = (world.xyz - EyePosition.xyz) * below / (EyePosition.y - world.y);
  vDepth = below * InvMaxDepth.x;
  velOutputPosition(world * ViewProjection);
}
