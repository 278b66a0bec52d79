// The meshes carry no normals: the face's comes from the world position's
// slopes across the screen, turned towards the eye. Registers 0 to 2 are the
// scene constants: the ambient colour, the first light's direction and its
// diffuse colour. The comparison is pulled towards the light so that a lit
// face does not shadow itself.
in vec3 vWorld;
in vec3 vEye;
in vec4 vShadow;

void main() {
  vec3 n = normalize(cross(dFdx(vWorld), dFdy(vWorld)));
  if (dot(n, vEye - vWorld) < 0.0) n = -n;
  float lambert = max(dot(n, -psC[1].xyz), 0.0);
  float lit = textureProj(ShadowMap, vec4(vShadow.xy, vShadow.z - 0.00005 * vShadow.w, vShadow.w));
  vec3 light = psC[0].rgb + psC[2].rgb * lambert * lit;
  velOutput(vec4(DiffuseColor.rgb * light, DiffuseColor.a * Alpha.x));
}
