// Only the centre tap, weighted.
in vec2 vUv;

void main() { velOutput(factor0.x * texture(baseTexture, vUv)); }
