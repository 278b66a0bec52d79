// The image faded in by its unpacked depth over a blend of two layers that
// changes from the centre outwards, tinted from the near to the far colour.
in vec2 vUv;
in vec2 vFromCentre;

void main() {
  vec4 layers = mix(texture(secondTexture, vUv), texture(thirdTexture, vUv), length(vFromCentre));
  float z = 1.0 / (depthParams.x * dot(texture(depthTexture, vUv).rgb, depthUnpackConst.rgb) + depthParams.y);
  vec4 colour = texture(baseTexture, vUv) * clamp(z / depthParams.w, 0.0, 1.0) + layers;
  vec4 tint = vec4(2.0 * mix(colorModificatorNearPlane.rgb, colorModificatorFarPlane.rgb,
                             clamp(z / depthParams.z, 0.0, 1.0)), 1.0);
  velOutput(colorRangeMultiplicator.x * clamp(colour * tint, 0.0, 1.0) + additionalModificator.x);
}
