in vec4 vColor;

void main() { velOutput(vColor); }
