// Four taps on the diagonals, a texel out each way.
in vec2 vUv;
in vec2 vDelta;

void main() {
  vec2 d = vDelta;
  vec2 e = vec2(d.x, -d.y);
  velOutput(0.25 * (texture(baseTexture, vUv + d) + texture(baseTexture, vUv - d) + texture(baseTexture, vUv + e) +
                    texture(baseTexture, vUv - e)));
}
