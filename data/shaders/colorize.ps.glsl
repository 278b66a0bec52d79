in vec2 vUv;

void main() {
  vec4 c = texture(baseTexture, vUv);
  velOutput(vec4(c.rgb * colorModificator.rgb, c.a));
}
