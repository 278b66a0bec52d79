in vec2 vUv;
void main() { velOutput(texture(DiffuseTexture, vUv)); }
