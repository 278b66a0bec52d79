// One grass tuft per instance, placed as a rubbish decal is (at the position
// in the frame of its up direction, turned about up by B, scaled by A,
// tinted by C), each vertex then moved along the bend by the bend's strength
// times the square of its height over the tuft's: the base stays, the top
// leans the whole way.
layout(location = VEL_POSITION) in vec4 position;
layout(location = VEL_TEXCOORD1) in vec4 placeB;  // position, B
layout(location = VEL_TEXCOORD2) in vec4 upC;     // up, C
layout(location = VEL_TEXCOORD3) in vec4 bend;    // direction, strength
layout(location = VEL_TEXCOORD4) in vec4 scale;   // A, 0, 0, 0
out float vTint;

vec3 decalOffset(vec3 p, vec3 u, float turn, float scale) {
  float c = cos(turn), s = sin(turn);
  vec3 q = scale * vec3(p.x * c + p.z * s, p.y, p.z * c - p.x * s);
  // Upside down the shortest arc is any half turn: the one about x.
  if (1.0 + u.y < 1e-4) return vec3(q.x, -q.y, -q.z);
  float k = 1.0 / (1.0 + u.y);
  vec3 x = vec3(1.0 - u.x * u.x * k, -u.x, -u.x * u.z * k);
  vec3 z = vec3(-u.x * u.z * k, -u.z, 1.0 - u.z * u.z * k);
  return q.x * x + q.y * u + q.z * z;
}

void main() {
  float height = position.y / max(TuftHeight.x, 1e-6);
  vec3 world = placeB.xyz + decalOffset(position.xyz, upC.xyz, placeB.w, scale.x) + bend.xyz * (bend.w * height * height);
  vTint = upC.w;
  velOutputPosition(vec4(world, 1.0) * ViewProjection);
}
