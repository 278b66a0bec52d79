// One rubbish decal per instance: the mesh stands at the instance's position
// in the frame of its up direction (the turn taking the mesh's +y onto up by
// the shortest arc), turned about up by B and scaled by A; C tints it.
layout(location = VEL_POSITION) in vec4 position;
layout(location = VEL_TEXCOORD2) in vec4 place;  // position, 0
layout(location = VEL_TEXCOORD3) in vec4 up;     // up, 0
layout(location = VEL_TEXCOORD4) in vec4 cba;    // C, B, A, 0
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
  vec3 world = place.xyz + decalOffset(position.xyz, up.xyz, cba.y, cba.z);
  vTint = cba.x;
  velOutputPosition(vec4(world, 1.0) * ViewProjection);
}
