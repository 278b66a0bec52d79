void main() { velOutput(vec4(0.0, 0.0, 0.0, 1.0)); }
