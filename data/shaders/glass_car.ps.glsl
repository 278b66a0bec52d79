void main() { velOutput(ghostColor); }
