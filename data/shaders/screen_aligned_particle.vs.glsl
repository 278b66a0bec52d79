// One camera-facing quad per instance: stream 0 gives the corner, stream 1
// the particle (view-space centre and rotation, size and centre offset, atlas
// rectangle, depth shift, colour).
layout(location = VEL_TEXCOORD0) in vec4 corner;
layout(location = VEL_POSITION) in vec4 centre;
layout(location = VEL_TEXCOORD1) in vec4 size;
layout(location = VEL_TEXCOORD2) in vec4 atlas;
layout(location = VEL_TEXCOORD3) in float depthShift;
layout(location = VEL_COLOR0) in vec4 color0;
out vec2 vUv;
out vec4 vColor;
out float vMode;

const float kTwoPi = 6.28318530718;

float wrapped(float angle) { return fract(angle / kTwoPi + 0.5) * kTwoPi - 3.14159265359; }

void main() {
  float angle = wrapped(centre.w);
  float c = cos(angle), s = sin(angle);
  vec2 o = (corner.xy - vec2(0.5)) * size.xy + size.zw;
  vec3 p = centre.xyz + vec3(o.x * c - o.y * s, o.x * s + o.y * c, 0.0);
  vec4 projected = vec4(p, 1.0) * Projection;
  // The depth alone comes from the point moved along the view axis.
  vec4 shifted = vec4(p.xy, p.z + depthShift, 1.0) * Projection;
  velOutputPosition(vec4(projected.xy / projected.w, shifted.z / shifted.w, 1.0));
  vUv = (corner.xy * 2.0 - 1.0) * atlas.zw + abs(atlas.xy);
  // The sign of the atlas u says how the colour blends: 1 over, 0 added.
  vMode = atlas.x > 0.0 ? 1.0 : atlas.x < 0.0 ? 0.0 : 0.5;
  vColor = color0;
}
