// The material's colour, its colour channels tinted by the instance.
in float vTint;

void main() { velOutput(vec4(DiffuseColor.rgb * vTint, DiffuseColor.a)); }
