in vec2 vUv;

void main() { velOutput(texture(baseTexture, vUv) + texture(baseTexture2, vUv)); }
