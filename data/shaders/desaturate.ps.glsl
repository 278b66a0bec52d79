// The grey level counts the alpha too, as the effect always has.
in vec2 vUv;

void main() {
  vec4 c = texture(baseTexture, vUv);
  float l = dot(c, vec4(0.3, 0.6, 0.1, 1.0));
  velOutput(vec4(l + value.x * (c.rgb - l), c.a));
}
