void main() { velOutput(vec4(1.0)); }
