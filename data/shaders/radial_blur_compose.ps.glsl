// The blurred image with an alpha that grows from the screen centre.
in vec2 vUv;

void main() { velOutput(vec4(texture(baseTexture, vUv).rgb, length(vec2(0.5) - vUv) * sampleStrength.x)); }
