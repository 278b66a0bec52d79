// The car's colours chosen by the channels of its colour mask, the upper
// layer over them; where the mask is empty only the upper layer shows.
in vec2 vUv;

void main() {
  vec4 t = texture(carTextureColor, vUv);
  vec4 u = texture(carUpperColor, vUv);
  vec4 colour = mix(mix(mix(carColorMain, carColorDecal1, t.g), carColorDecal2, t.b), carColorDecal3, t.a);
  float m = t.r + t.g + t.b + t.a;
  velOutput(vec4(mix(m * colour.rgb, u.rgb, u.a), max(clamp((m - 0.01) * 100.0, 0.0, 1.0), u.a)));
}
