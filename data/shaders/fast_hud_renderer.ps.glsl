in vec4 vColor;
in vec4 vAdd;
in vec2 vUv;

void main() { velOutput(texture(polyTexture, vUv) * vColor + vAdd); }
