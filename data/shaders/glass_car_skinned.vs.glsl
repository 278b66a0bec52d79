// Four-bone skinning over the palette the skinned geometry uploads: bone b's
// three rows (the transposed affine matrix) from register 3b of the palette.
layout(location = VEL_POSITION) in vec4 position;
layout(location = VEL_BLENDWEIGHT) in vec4 weights;
layout(location = VEL_BLENDINDICES) in vec4 indices;

vec3 skinned(float index, vec4 p) {
  int r = int(round(index * 3.0));
  return vec3(dot(SkinMatrices(r), p), dot(SkinMatrices(r + 1), p), dot(SkinMatrices(r + 2), p));
}

void main() {
  vec4 p = vec4(position.xyz, 1.0);
  // The weights as stored: they are not made to sum to 1.
  vec3 s = weights.x * skinned(indices.x, p) + weights.y * skinned(indices.y, p) +
           weights.z * skinned(indices.z, p) + weights.w * skinned(indices.w, p);
  velOutputPosition(vec4(s, 1.0) * ViewProjection);
}
