void main() { velOutput(DiffuseColor); }
