// The face's normal from the world position's slopes across the screen: the
// meshes carry none of their own.
in vec3 vWorld;

void main() {
  vec3 n = cross(dFdx(vWorld), dFdy(vWorld));
  float up = dot(n, n) > 0.0 ? abs(normalize(n).y) : 1.0;
  float light = (0.6 + 0.4 * up) * lightModificator.x;
  velOutput(vec4(DiffuseColor.rgb * light, DiffuseColor.a * alphaModificator.x));
}
