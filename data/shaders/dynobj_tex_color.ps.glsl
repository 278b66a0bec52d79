in vec4 vColor;
in vec2 vUv;

void main() { velOutput(texture(DiffuseTexture, vUv) * vColor); }
