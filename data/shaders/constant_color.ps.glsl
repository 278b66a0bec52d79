void main() { velOutput(Color); }
