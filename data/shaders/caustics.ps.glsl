in vec2 vUv;
in float vDepth;

void main() {
  velOutput(vec4(clamp(vDepth, 0.0, 1.0) * CausticsColor.rgb * texture(CausticsMap, vUv).rgb, 1.0));
}
