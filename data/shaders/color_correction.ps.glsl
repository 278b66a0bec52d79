// Saturation towards the grey level (which counts the alpha too), then each
// channel through one piecewise-linear curve of three segments. The knots
// are "a" and "b", so channels are named x, y, z, w here.
in vec2 vUv;

vec3 segment(vec3 x, float from, float to, float rise) { return clamp((x - from) / (to - from), 0.0, 1.0) * rise; }

void main() {
  vec4 c = texture(baseTexture, vUv);
  float l = dot(c, vec4(0.3, 0.6, 0.1, 1.0));
  vec3 q = c.xyz + saturateValue.x * (l - c.xyz);
  vec3 f = b.x + segment(q, a.x, a.y, b.y - b.x) + segment(q, a.y, a.z, b.z - b.y) + segment(q, a.z, a.w, b.w - b.z);
  velOutput(vec4(f * modificator.xyz, c.w));
}
